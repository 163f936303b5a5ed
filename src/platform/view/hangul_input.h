// Switching the keyboard to Hangul for a text box where the operator types
// Korean names: the Windows input method (IME) has a call for it; the Linux
// input methods have no common one, so there the operator's mode stays.
#pragma once

class QWidget;

namespace kelvane {

void SwitchKeyboardToHangul(QWidget* box);

}  // namespace kelvane
