#include <QtGlobal>

#include "platform/view/qt_files.h"

// Outside the namespace, as the resource's registration is.
static void RegisterQtConf() { Q_INIT_RESOURCE(qt_conf); }

namespace kelvane {

void KeepQtFilesInProgramFolder() {
  // Qt reads ":/qt/etc/qt.conf" before any qt.conf file; its relative
  // prefix is the program's folder once the QApplication is made, which no
  // other account may write in a per-user installation.
  RegisterQtConf();
}

}  // namespace kelvane
