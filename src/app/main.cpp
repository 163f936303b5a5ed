// Entry point of the desktop program.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8("기초DB 생성"));
  window.resize(1008, 662);
  window.show();
  if (qEnvironmentVariableIsSet("KELVANE_CLOSE_AFTER_MS")) {
    QTimer::singleShot(qEnvironmentVariableIntValue("KELVANE_CLOSE_AFTER_MS"), &window,
                       &QMainWindow::close);
  }
  return app.exec();
}
