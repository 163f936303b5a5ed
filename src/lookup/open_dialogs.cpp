// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::btn_jibun_master_saveClick() { }
void Tmainf::btn_road_master_saveClick() { }
void Tmainf::btn_auto_addrClick() { }

}  // namespace kelvane
