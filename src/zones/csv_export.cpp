// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::btn_excel_jibunClick() { }

}  // namespace kelvane
