// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::LoadRoadMaster() { }
void Tmainf::LoadRoadDetail(const std::string& zone_code) { }
void Tmainf::grd_road_masterClickCell(int row, int col) { }
void Tmainf::grd_road_masterDblClick() { }
void Tmainf::btn_road_master_delClick() { }
void Tmainf::btn_road_detail_saveClick() { }
void Tmainf::btn_road_detail_delClick() { }

}  // namespace kelvane
