// Entry point of the desktop program: the command line's questions, the
// application, the settings of this run, the system's requests to end, one
// run of the program (program.h), and a verified update put in place once
// the tables are written.
#include <QApplication>
#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/view/program.h"
#include "common/settings.h"
#include "common/view/window_memory.h"
#include "platform/console.h"
#include "platform/library_search.h"
#include "platform/view/qt_files.h"
#include "platform/view/system_end.h"
#include "update/update_apply.h"
#include "update/update_handover.h"

int main(int argc, char** argv) {
  // Before anything loads a library.
  kelvane::LoadLibrariesFromSystemFolderOnly();
  const std::vector<std::string> program_arguments = kelvane::ProgramArguments();
  // Started by the old program to put an update in place: no window, no
  // tables; it starts the installed program and ends.
  if (const std::optional<int> finished = kelvane::FinishHandedOverUpdate(program_arguments)) {
    return *finished;
  }
  // Before either QApplication below is made.
  kelvane::KeepQtFilesInProgramFolder();
  // The usage, the version and a mistyped option are answered before the
  // window toolkit starts: it ends the program where there is no display.
  if (const std::optional<kelvane::CommandLineAnswer> answer =
          kelvane::AnswerCommandLine(program_arguments)) {
    if (kelvane::StandardErrorIsShown()) {
      kelvane::WriteAnswer(*answer);
    } else {
      // Started from a Windows shortcut: no console to read, so a box says
      // it, or the program would end without a word.
      QApplication app(argc, argv);
      // The usage is laid out in columns, which only a fixed-width font keeps.
      QMessageBox box(answer->mistake ? QMessageBox::Warning : QMessageBox::Information,
                      QStringLiteral("기초DB 생성"),
                      QStringLiteral("<pre>%1</pre>")
                          .arg(QString::fromStdString(answer->text).toHtmlEscaped()));
      box.exec();
    }
    return answer->exit_code;
  }
  QApplication app(argc, argv);
  kelvane::SetUpApplication();
  // The program file of the last update's old version, where it could not be
  // removed while it was still running, and what a killed update left.
  kelvane::RemoveUpdateLeftovers(kelvane::ProgramPath().parent_path());

  // Qt has taken its own options out of the arguments by now.
  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  const kelvane::Settings settings = kelvane::LoadSettings(args);

  const std::unique_ptr<QObject> system_end =
      kelvane::WatchForSystemEnd(&kelvane::WriteTablesBeforeSystemEnd);
  const int result = kelvane::RunProgram(settings, {}, kelvane::DefaultLayoutPath());
  // An update that the check downloaded and verified goes in place once the
  // tables are written and closed; then the new program starts with these
  // arguments.
  return kelvane::ApplyPendingUpdateAndRestart(result);
}
