// Where Qt reads its own configuration (the logging rules of qtlogging.ini)
// and looks for plugins it does not have built in (image formats, the
// accessibility bridge). Without a qt.conf it takes its build prefix: the
// Linux system's Qt folders, but for the Windows program the folder its
// static Qt was built in, a path on the current drive that any account may
// create. The Windows program carries a qt.conf that names its own folder.
#pragma once

namespace kelvane {

// Before the QApplication is made, and nothing of Qt's between the two (a Qt
// message reads the logging rules): until the application exists, the
// relative prefix is the current folder. Folders that the user's own
// environment names (QT_PLUGIN_PATH, QT_LOGGING_CONF) are still read: they
// are the user's.
void KeepQtFilesInProgramFolder();

}  // namespace kelvane
