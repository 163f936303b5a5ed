// The static Qt 6.4 Windows platform plugin names the DirectWrite font
// database, which Qt's own build leaves out when Direct2D is off (as in the
// Qt the program links). The plugin makes one only when started with
// "-platform windows:fontengine=directwrite"; by default it uses the GDI font
// database, which draws 맑은 고딕 and 굴림체 as Windows does. The name is
// defined here so that the program links; asking for that engine ends the
// program with a message instead of a crash.
#include <cstdio>
#include <cstdlib>

class QWindowsDirectWriteFontDatabase {
 public:
  QWindowsDirectWriteFontDatabase();
};

QWindowsDirectWriteFontDatabase::QWindowsDirectWriteFontDatabase() {
  std::fputs("kelvane: the DirectWrite font engine is not built in; start without "
             "-platform windows:fontengine=directwrite\n",
             stderr);
  std::abort();
}
