// Apart from the texts: libcurl's headers bring in <windows.h> on Windows,
// whose MessageBox macro would rename the Ui's method here.
#include "net/transport_text.h"

namespace kelvane {

void ShowTransportError(Ui& ui, const std::string& text) {
  ui.MessageBox("오류", MsgKind::Error, text);
}

}  // namespace kelvane
