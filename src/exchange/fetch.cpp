// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::btn_receive_jibunClick() { }
void Tmainf::btn_receive_roadClick() { }
void Tmainf::ReceiveJibunDB() { }
void Tmainf::ReceiveRoadDB() { }

}  // namespace kelvane
