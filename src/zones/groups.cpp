// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::LoadGroup1() { }
void Tmainf::LoadGroup2() { }
void Tmainf::btn_group1_saveClick() { }
void Tmainf::btn_group2_saveClick() { }
void Tmainf::btn_group1_delClick() { }
void Tmainf::btn_group2_delClick() { }
void Tmainf::grd_group1DblClick() { }
void Tmainf::grd_group2DblClick() { }
void Tmainf::SeedDefaultGroups() { }

}  // namespace kelvane
