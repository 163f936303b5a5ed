// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::chk_jibun_masterClick() { }
void Tmainf::chk_jibun_detailClick() { }
void Tmainf::chk_road_masterClick() { }
void Tmainf::chk_road_detailClick() { }
void Tmainf::grd_jibun_detailClickCell(int row, int col) { }
void Tmainf::grd_road_detailClickCell(int row, int col) { }
void Tmainf::grd_group1CheckBoxClick(int col, int row, bool state) { }
void Tmainf::grd_group2CheckBoxClick(int col, int row, bool state) { }

}  // namespace kelvane
