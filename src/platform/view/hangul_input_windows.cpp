#include <windows.h>
#include <imm.h>

#include <QWidget>

#include "platform/view/hangul_input.h"

namespace kelvane {

void SwitchKeyboardToHangul(QWidget* box) {
  // Qt's child widgets have no window of their own: the input context is the
  // top-level window's.
  const auto window = reinterpret_cast<HWND>(box->window()->winId());
  HIMC context = ::ImmGetContext(window);
  if (context == nullptr) return;  // no input method on this PC
  DWORD conversion = 0;
  DWORD sentence = 0;
  ::ImmGetConversionStatus(context, &conversion, &sentence);
  ::ImmSetOpenStatus(context, TRUE);
  ::ImmSetConversionStatus(context, conversion | IME_CMODE_HANGUL, sentence);
  ::ImmReleaseContext(window, context);
}

}  // namespace kelvane
