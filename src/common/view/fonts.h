// The program's fonts. Each names its families in order of preference: the
// Nanum fonts where they are installed (Linux), else the Korean fonts every
// Korean Windows has: 맑은 고딕 for the interface, 굴림체 for the grids.
#pragma once

#include <QFont>

namespace kelvane {

// Windows, dialogs, buttons and labels: 12 px.
QFont InterfaceFont(bool bold = false);

// Every grid: a fixed-width Korean font, 12 px.
QFont GridFont(bool bold = false);

}  // namespace kelvane
