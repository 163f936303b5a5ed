// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::LoadJibunMaster() { }
void Tmainf::LoadJibunDetail(const std::string& zone_code, const std::string& management_code) { }
void Tmainf::grd_jibun_masterClickCell(int row, int col) { }
void Tmainf::grd_jibun_masterDblClick() { }
void Tmainf::btn_jibun_master_delClick() { }
void Tmainf::btn_jibun_detail_saveClick() { }
void Tmainf::btn_jibun_detail_delClick() { }

}  // namespace kelvane
