#include "platform/view/hangul_input.h"

namespace kelvane {

void SwitchKeyboardToHangul(QWidget* /*box*/) {}

}  // namespace kelvane
