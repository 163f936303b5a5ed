// A person at the screen of the running program. The journey runs on a thread
// of its own while the GUI thread turns the program's own message loop, so
// every modal dialog, message box and blocking exchange behaves as it does for
// the operator. The person looks at widgets through the GUI thread and acts by
// posting clicks, keys and committed Hangul to it, as input arrives from the
// window system. Every wait has a time limit; a journey that does not see what
// it waits for fails with a description of the screen and a screenshot.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/settings.h"

class QApplication;
class QWidget;

namespace kelvane {
class GridWidget;
}

namespace kelvane::test {

// Raised on the person's thread when the screen does not show what the
// journey expects.
class JourneyFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message box as the person reads it.
struct SeenMessage {
  QString caption;
  QString text;
  QStringList buttons;
};

class Operator {
 public:
  using Journey = std::function<void(Operator&)>;
  static constexpr std::chrono::milliseconds kPatience{30000};

  // Starts the program on `settings`, lets `journey` work in front of it and
  // returns the program's result once its message loop has ended. When the
  // journey fails (a JourneyFailure or any other exception) the failure is
  // recorded in `failure`, a screenshot goes to `screenshot_dir` and the
  // program is ended the way a stop signal ends it, tables written.
  static int Run(const Settings& settings, const Journey& journey, std::string& failure,
                 const std::filesystem::path& screenshot_dir);

  // Runs `look` on the GUI thread and returns what it returns.
  template <typename Look>
  auto OnGui(Look&& look) -> std::invoke_result_t<Look&> {
    using Result = std::invoke_result_t<Look&>;
    if constexpr (std::is_void_v<Result>) {
      RunOnGui([&] { look(); });
    } else {
      std::optional<Result> result;
      RunOnGui([&] { result.emplace(look()); });
      return std::move(*result);
    }
  }

  // Waits until `seen` (run on the GUI thread) is true.
  void WaitUntil(const std::string& what, const std::function<bool()>& seen,
                 std::chrono::milliseconds limit = kPatience);
  // Waits until no message box, dialog or loading panel is open and the main
  // window takes input again: the program is idle.
  void WaitIdle(std::chrono::milliseconds limit = kPatience);
  // Waits until the pointer no longer says that the program is busy (a
  // dialog's own lists still on their way, say). Clicks wait for it.
  void WaitForInput();

  // --- what the person sees (GUI thread only inside OnGui/WaitUntil) -----
  // The visible widget of that object name in any open window; nullptr if none.
  static QWidget* Visible(const QString& name);
  static GridWidget* VisibleGrid(const QString& name);
  // The message box that is open now.
  std::optional<SeenMessage> OpenMessage();
  // The data rows of a grid as shown, columns chosen by index.
  std::vector<QStringList> GridRows(const QString& grid, const std::vector<int>& columns);
  // Whether a grid row's check box is ticked.
  bool Ticked(const QString& grid, int row);
  QString Text(const QString& name);

  // --- what the person does -----------------------------------------------
  // A left click in the middle of a visible, enabled widget.
  void Click(const QString& name);
  // A click on a cell of a grid (grid numbering: data rows from 1); the grid
  // scrolls to it first as a person would.
  void ClickCell(const QString& grid, int row, int col);
  // A click on a data row's check box.
  void ClickCheckBox(const QString& grid, int row);
  // Focuses a line edit, empties it and types `text`: Latin letters and
  // digits as key presses, Hangul as syllables committed by the input method.
  void Type(const QString& name, const QString& text);
  void PressKey(const QString& name, int key);
  // Types into the current cell of a grid as a person does: the first key
  // opens the cell's editor, the rest go to it, Enter commits.
  void TypeInCell(const QString& grid, const QString& text);
  // Waits for a message box whose text contains `text` and clicks `button`;
  // returns what it showed.
  SeenMessage Answer(const QString& text, const QString& button = QStringLiteral("확인"));
  // Waits for the file-save dialog, types `path` as the file name and saves.
  // Returns the name the program proposed.
  QString SaveFileAs(const std::filesystem::path& path);
  // Closes a window with its close box.
  void CloseWindow(const QString& name);

  // Saves what the screen shows as <name>.png in the folder named by
  // KELVANE_JOURNEY_SHOTS, when it is set, for a person to look at.
  void Snapshot(const std::string& name);

  // What the screen shows now, for failure messages.
  std::string DescribeScreen();

 private:
  explicit Operator(QApplication& app) : app_(app) {}
  void RunOnGui(const std::function<void()>& work);
  void Post(const std::function<void()>& work);
  [[noreturn]] void Fail(const std::string& what);

  QApplication& app_;
  bool describing_ = false;
};

}  // namespace kelvane::test
