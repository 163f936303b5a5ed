/*
 * Drives the running program from a second thread. Run turns the program's message loop on the
 * calling thread, while the journey's thread looks at widgets through RunOnGui, which waits for a
 * result, and acts through Post, which does not wait. Both queue work on the same QApplication in
 * posting order, so a look asked for after an act runs once that act has begun, even inside the
 * loop of a modal dialog it opened. Click, ClickCell and PressKey therefore check their target in
 * a look that can fail, then post input that finds the target again. The run number ties queued
 * work to its own run.
 */
#include "journeys/operator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "app/view/program.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_widget.h"
#include "journeys/system_file_dialog.h"

namespace kelvane::test {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long the GUI thread may take to look at something for the person. A
// program that does not turn its message loop for this long has hung.
constexpr milliseconds kResponsive{60000};
// At the default limit of 30000 ms this allows about 600 looks before a wait gives up.
constexpr milliseconds kPollInterval{50};

// Each run of the program has its own number; work the person posted during
// one run is dropped if it arrives after that run has ended.
std::atomic<int> current_run{0};

std::string Utf8(const QString& text) { return text.toStdString(); }

// Button texts are compared without their shortcut marks: "확인(&O)" becomes "확인(O)", so a journey
// names the button in that form, letter and brackets included.
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

QMessageBox* FindMessageBox() {
  // The modal box comes first because it is the one that takes input when several are visible.
  // qobject_cast gives null for a null widget, so having no modal window simply leads to the
  // search below.
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return box;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

QFileDialog* FindFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // A dialog object can outlive its time on the screen, so a hidden one does not count. The
    // waits for the dialog to open and to close both rest on this.
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// The windows a person looks at, the one in front first: while a modal
// dialog is open, a name is found in it before the main window behind it
// (the auto-registration dialog names its grids as the main window does).
QWidgetList WindowsFrontFirst() {
  QWidgetList windows;
  if (QWidget* modal = QApplication::activeModalWidget()) windows << modal;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The modal window is itself a top-level widget; the contains check keeps it from being listed
    // a second time.
    if (window->isVisible() && !windows.contains(window)) windows << window;
  }
  return windows;
}

// Decides by code point alone: '가' (U+AC00) is committed as text, while 'a' (U+0061) and '3'
// (U+0033) lie below U+1100 and become key presses. Other scripts above U+1100 take the input
// method path too.
bool IsHangul(QChar c) { return c.unicode() >= 0x1100 && !c.isSpace() && c.unicode() > 0x7f; }

// Latin letters and digits arrive as key presses, Hangul as a syllable the
// input method commits.
void TypeCharacter(QWidget* target, QChar c) {
  if (IsHangul(c)) {
    QInputMethodEvent commit;
    commit.setCommitString(QString(c));
    QCoreApplication::sendEvent(target, &commit);
  } else {
    QTest::keyClick(target, c.toLatin1());
  }
}

}  // namespace

int Operator::Run(const Settings& settings, const Journey& journey, std::string& failure,
                  const std::filesystem::path& screenshot_dir) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) throw std::logic_error("the journeys need a QApplication");
  Operator person(*app);
  // The number goes up at the start and again at the end of a run. The first run works under 1 and
  // leaves 2 behind, the second works under 3, so work still queued from run 1 matches neither the
  // gap nor the next run.
  const int run = ++current_run;
  std::atomic<bool> program_ended{false};
  std::thread worker;

  const auto work = [&] {
    try {
      journey(person);
    } catch (const std::exception& error) {
      failure = error.what();
      try {
        // Takes one picture for each visible window, such as journey-failure-1-mainf.png. The
        // counter keeps names apart when windows share an object name or have none. An exception
        // while taking them is swallowed so that the journey's own failure stays the one reported.
        person.OnGui([&] {
          int n = 0;
          for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            const std::filesystem::path file =
                screenshot_dir / ("journey-failure-" + std::to_string(++n) + "-" +
                                  Utf8(widget->objectName()) + ".png");
            widget->grab().save(QString::fromStdString(file.string()));
          }
        });
      } catch (const std::exception&) {
      }
    }
    // A journey ends by closing the program as the operator does. Whatever
    // it left open is ended now, as a stop signal ends it: tables written.
    const Clock::time_point limit = Clock::now() + milliseconds(10000);
    while (!program_ended && Clock::now() < limit) std::this_thread::sleep_for(kPollInterval);
    // Reached when the program has not ended within ten seconds of the journey's last step. An
    // earlier failure text is kept, since it tells more than the program still running. The exit
    // is queued because the message loop belongs to the GUI thread, and it checks the run number
    // so that a late one cannot end the next run.
    if (!program_ended) {
      if (failure.empty()) failure = "the program was still running when the journey ended";
      QMetaObject::invokeMethod(
          app,
          [run] {
            if (current_run == run) QCoreApplication::exit(1);
          },
          Qt::QueuedConnection);
    }
  };

  // The journey's thread starts from the callback, once there is a main window to look at, and
  // RunProgram keeps this thread until the message loop ends. The worker uses locals of this
  // function by reference, so it must be joined before returning.
  const int result = RunProgram(settings, [&](TmainfView&) { worker = std::thread(work); });
  // Set before the join: otherwise the worker would sit out its ten seconds and report a program
  // that had in fact ended.
  program_ended = true;
  if (worker.joinable()) worker.join();
  ++current_run;
  return result;
}

// Queues the work, blocks until it has run and carries any exception back to the caller's thread.
// The work may refer to the caller's locals, because this function does not return while the work
// could still run: it either has the result or aborts the process.
void Operator::RunOnGui(const std::function<void()>& work) {
  // A look inside a wait is already on the GUI thread.
  if (QThread::currentThread() == app_.thread()) {
    // Queuing here and then waiting would block the very thread that has to run the work. An
    // exception goes straight up to the outer call, which adds the screen description.
    work();
    return;
  }
  // Shared with the GUI thread, which may run the work after a hang was
  // declared here; by then the process is on its way out.
  auto done = std::make_shared<std::promise<std::exception_ptr>>();
  std::future<std::exception_ptr> result = done->get_future();
  const int run = current_run;
  QMetaObject::invokeMethod(
      &app_,
      [work, done, run] {
        // The promise must be fulfilled even when the work is dropped, or the waiting thread would
        // take the dropped work for a hang.
        if (current_run != run) {
          done->set_value(std::make_exception_ptr(JourneyFailure("the program has ended")));
          return;
        }
        try {
          work();
          done->set_value(nullptr);
        } catch (...) {
          done->set_value(std::current_exception());
        }
      },
      Qt::QueuedConnection);
  if (result.wait_for(kResponsive) != std::future_status::ready) {
    std::fprintf(stderr, "The program has not turned its message loop for %lld s: it hangs.\n",
                 static_cast<long long>(kResponsive.count() / 1000));
    std::abort();
  }
  std::exception_ptr error = result.get();
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const JourneyFailure& failure) {
    // DescribeScreen comes back through this function. If that inner look fails as well, the flag
    // lets its exception pass as it is instead of describing the screen again without end. Only
    // calls off the GUI thread get this far, so the flag needs no lock.
    if (describing_) throw;
    describing_ = true;
    std::string screen;
    try {
      screen = DescribeScreen();
    } catch (const std::exception& unseen) {
      screen = unseen.what();
    }
    describing_ = false;
    throw JourneyFailure(std::string(failure.what()) + "\nOn the screen:\n" + screen);
  }
}

// Returns before the work has run, so the work must hold its values by copy; a reference to the
// caller's locals could be dead by then. Nobody waits for an exception either, so posted work that
// no longer finds its target returns, and a later wait notices the missing effect.
void Operator::Post(const std::function<void()>& work) {
  const int run = current_run;
  QMetaObject::invokeMethod(
      &app_,
      [work, run] {
        if (current_run == run) work();
      },
      Qt::QueuedConnection);
}

void Operator::Fail(const std::string& what) {
  // On the GUI thread the screen cannot be asked for while it is being looked
  // at; RunOnGui adds it when the failure reaches the person's thread.
  if (QThread::currentThread() == app_.thread()) throw JourneyFailure(what);
  std::string screen;
  try {
    screen = DescribeScreen();
  } catch (const std::exception& error) {
    screen = error.what();
  }
  throw JourneyFailure(what + "\nOn the screen:\n" + screen);
}

// Looks at least once, even with a limit of zero, and looks before it checks the time, so
// something that appears during the last sleep still counts. The message gives whole seconds: a
// limit of 1500 ms reads as 1 s.
void Operator::WaitUntil(const std::string& what, const std::function<bool()>& seen,
                         milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (true) {
    if (OnGui(seen)) return;
    if (Clock::now() >= end) {
      Fail("Waited " + std::to_string(limit.count() / 1000) + " s for: " + what);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

void Operator::WaitIdle(milliseconds limit) {
  WaitUntil(
      "the program to be idle (no dialog, message or loading panel)",
      [] {
        // Message boxes and file dialogs are looked for separately because one that is not modal
        // would escape the first test.
        if (QApplication::activeModalWidget() != nullptr || FindMessageBox() != nullptr) {
          return false;
        }
        if (FindFileDialog() != nullptr) return false;
        return Visible(QStringLiteral("pnl_loading")) == nullptr;
      },
      limit);
}

QWidget* Operator::Visible(const QString& name) {
  for (QWidget* window : WindowsFrontFirst()) {
    // A window can be asked for by its own name as well as a widget inside it. Hidden widgets of
    // the same name are passed over, so the result is the one in view.
    if (window->objectName() == name) return window;
    for (QWidget* child : window->findChildren<QWidget*>(name)) {
      if (child->isVisible()) return child;
    }
  }
  return nullptr;
}

GridWidget* Operator::VisibleGrid(const QString& name) {
  for (QWidget* window : WindowsFrontFirst()) {
    for (GridWidget* grid : window->findChildren<GridWidget*>()) {
      // A grid answers to its own object name, that of the table view inside it, or its accessible
      // name.
      if (grid->isVisible() && (grid->objectName() == name || grid->view()->objectName() == name ||
                                grid->accessibleName() == name)) {
        return grid;
      }
    }
  }
  return nullptr;
}

// Answers at once with what is open now, or nullopt, whereas Answer waits. The texts are copied on
// the GUI thread, so the result stays usable after the box has closed.
std::optional<SeenMessage> Operator::OpenMessage() {
  return OnGui([]() -> std::optional<SeenMessage> {
    QMessageBox* box = FindMessageBox();
    if (box == nullptr) return std::nullopt;
    SeenMessage seen{box->windowTitle(), box->text(), {}};
    for (QAbstractButton* button : box->buttons()) seen.buttons << WithoutMnemonic(button->text());
    return seen;
  });
}

std::vector<QStringList> Operator::GridRows(const QString& name, const std::vector<int>& columns) {
  return OnGui([&] {
    GridWidget* grid = VisibleGrid(name);
    if (grid == nullptr) Fail("no visible grid " + Utf8(name));
    std::vector<QStringList> rows;
    // Rows count from 1 and end at the first one without a valid index, so a grid with no data
    // rows gives an empty list rather than a failure. With columns {1} and two rows the result is
    // two lists of one cell each.
    for (int row = 1;; ++row) {
      if (!grid->IndexOf(row, 0).isValid()) break;
      QStringList cells;
      for (int col : columns) {
        cells << grid->model()->data(grid->IndexOf(row, col), Qt::DisplayRole).toString();
      }
      rows.push_back(cells);
    }
    return rows;
  });
}

bool Operator::Ticked(const QString& name, int row) {
  return OnGui([&] {
    GridWidget* grid = VisibleGrid(name);
    if (grid == nullptr) Fail("no visible grid " + Utf8(name));
    // The box sits in column 0, the column ClickCheckBox clicks. A partly checked box counts as
    // not ticked.
    return grid->model()->data(grid->IndexOf(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
  });
}

QString Operator::Text(const QString& name) {
  return OnGui([&] {
    QWidget* widget = Visible(name);
    if (widget == nullptr) Fail("no visible widget " + Utf8(name));
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    // Other widgets, labels for instance, are read through their text property; a widget without
    // one gives an empty string, not a failure. Button texts keep their & here, unlike the button
    // names of a message box.
    return widget->property("text").toString();
  });
}

void Operator::WaitForInput() {
  // As a person waits for the busy pointer to go before clicking.
  WaitUntil("the program to take input again", [] {
    // Only the cursor on top of the override stack is looked at, and only the busy shape holds the
    // person back; a plain wait cursor does not.
    const QCursor* pointer = QGuiApplication::overrideCursor();
    return pointer == nullptr || pointer->shape() != Qt::BusyCursor;
  });
}

void Operator::Click(const QString& name) {
  // The loading panel's 취소 is the one thing that takes a click meanwhile.
  if (name != QStringLiteral("btn_loading_cancel")) WaitForInput();
  OnGui([&] {
    QWidget* widget = Visible(name);
    if (widget == nullptr) Fail("no visible widget " + Utf8(name) + " to click");
    if (!widget->isEnabled()) Fail(Utf8(name) + " is disabled");
  });
  // Posted: the click may open a modal dialog or start an exchange, which
  // turn loops of their own until they end.
  Post([name] {
    // The widget is looked up again because it may have been hidden or destroyed since the check;
    // a pointer kept from there could dangle.
    if (QWidget* widget = Visible(name)) QTest::mouseClick(widget, Qt::LeftButton);
  });
}

void Operator::ClickCell(const QString& name, int row, int col) {
  WaitForInput();
  OnGui([&] {
    GridWidget* grid = VisibleGrid(name);
    if (grid == nullptr) Fail("no visible grid " + Utf8(name));
    if (!grid->IndexOf(row, col).isValid()) {
      Fail("grid " + Utf8(name) + " has no cell " + std::to_string(row) + "," +
           std::to_string(col));
    }
  });
  Post([name, row, col] {
    GridWidget* grid = VisibleGrid(name);
    if (grid == nullptr) return;
    const QModelIndex index = grid->IndexOf(row, col);
    // Scrolling has to come before visualRect, which gives the cell's place in the viewport as it
    // is scrolled at that moment. The click goes to the viewport because that is the widget in
    // which a table view receives the mouse.
    grid->view()->scrollTo(index);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {},
                      grid->view()->visualRect(index).center());
  });
}

void Operator::ClickCheckBox(const QString& name, int row) { ClickCell(name, row, 0); }

// The keys are sent inside a look, not posted, so that the resulting text can be checked at once.
// A key that may open a dialog belongs in PressKey: here its loop would hold up the answer
// RunOnGui waits for.
void Operator::Type(const QString& name, const QString& text) {
  WaitForInput();
  OnGui([&] {
    auto* edit = qobject_cast<QLineEdit*>(Visible(name));
    if (edit == nullptr) Fail("no visible text box " + Utf8(name));
    edit->setFocus(Qt::OtherFocusReason);
    // Selecting everything and deleting it first makes the new text replace the old: "3" typed
    // over "12" leaves "3".
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) TypeCharacter(edit, c);
    // Catches characters that a length limit, validator or input mask of the box has refused or
    // changed.
    if (edit->text() != text) {
      Fail("typed \"" + Utf8(text) + "\" into " + Utf8(name) + " but it shows \"" +
           Utf8(edit->text()) + "\"");
    }
  });
}

void Operator::TypeInCell(const QString& name, const QString& text) {
  WaitForInput();
  OnGui([&] {
    GridWidget* grid = VisibleGrid(name);
    if (grid == nullptr) Fail("no visible grid " + Utf8(name));
    QTableView* view = grid->view();
    const auto editor = [view]() -> QWidget* {
      for (QLineEdit* edit : view->viewport()->findChildren<QLineEdit*>()) {
        if (edit->isVisible()) return edit;
      }
      return nullptr;
    };
    // The editor is looked up anew for each character because the first one creates it: with "12",
    // the 1 goes to the table and the 2 to the editor it opened. An empty text opens nothing and
    // fails below, unless an editor was already open.
    for (const QChar c : text) TypeCharacter(editor() != nullptr ? editor() : view, c);
    QWidget* open_editor = editor();
    if (open_editor == nullptr) Fail("typing into " + Utf8(name) + " opened no editor");
    QTest::keyClick(open_editor, Qt::Key_Return);
  });
}

void Operator::PressKey(const QString& name, int key) {
  WaitForInput();
  OnGui([&] {
    if (Visible(name) == nullptr) Fail("no visible widget " + Utf8(name) + " for a key");
  });
  // Posted because a key such as Return may close the dialog or open another one with its own
  // loop.
  Post([name, key] {
    if (QWidget* widget = Visible(name)) QTest::keyClick(widget, static_cast<Qt::Key>(key));
  });
}

SeenMessage Operator::Answer(const QString& text, const QString& button) {
  std::optional<SeenMessage> seen;
  WaitUntil("a message box saying \"" + Utf8(text) + "\"", [&] {
    QMessageBox* box = FindMessageBox();
    // A box with another text does not end the wait; if it stays, the wait runs out and the
    // failure shows that box in the screen description. The match and the copy happen in one look,
    // so both are of the same box.
    if (box == nullptr || !box->text().contains(text)) return false;
    seen = SeenMessage{box->windowTitle(), box->text(), {}};
    for (QAbstractButton* b : box->buttons()) seen->buttons << WithoutMnemonic(b->text());
    return true;
  });
  if (!seen->buttons.contains(button)) {
    Fail("the message \"" + Utf8(seen->text) + "\" has no button " + Utf8(button));
  }
  Post([button] {
    QMessageBox* box = FindMessageBox();
    if (box == nullptr) return;
    for (QAbstractButton* b : box->buttons()) {
      if (WithoutMnemonic(b->text()) == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
  });
  WaitUntil("the message box to close", [] { return FindMessageBox() == nullptr; });
  return *seen;
}

QString Operator::SaveFileAs(const std::filesystem::path& path) {
  QString proposed;
#ifdef _WIN32
  // The system's own dialog: handled from here, as its loop keeps the GUI
  // thread from the person's calls.
  const auto end = Clock::now() + kPatience;
  // One deadline covers both the opening and the closing of the dialog, 30 seconds together,
  // whereas each WaitUntil further down has a limit of its own.
  std::optional<std::string> name;
  while (!(name = SystemSaveDialogProposal())) {
    if (Clock::now() >= end) Fail("Waited for: the file-save dialog");
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!SaveInSystemDialog(path)) Fail("the file-save dialog closed by itself");
  while (SystemSaveDialogProposal()) {
    if (Clock::now() >= end) Fail("the file-save dialog did not close");
    std::this_thread::sleep_for(kPollInterval);
  }
  return QString::fromStdString(*name);
#endif
  WaitUntil("the file-save dialog", [&] {
    QFileDialog* dialog = FindFileDialog();
    if (dialog == nullptr) return false;
    auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Joins the dialog's folder and the proposed name: folder /home/shop and name a.db give
    // /home/shop/a.db. A name that is already absolute stays as it is.
    proposed = dialog->directory().absoluteFilePath(name_box ? name_box->text() : QString());
    return true;
  });
  const QString file = QString::fromStdString(path.string());
  OnGui([&] {
    QFileDialog* dialog = FindFileDialog();
    auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_box == nullptr) Fail("the file-save dialog has no file name box");
    name_box->setFocus(Qt::OtherFocusReason);
    // Set as a whole rather than typed, so a path may hold characters that TypeCharacter has no
    // key for.
    name_box->setText(file);
  });
  Post([] {
    if (QFileDialog* dialog = FindFileDialog()) {
      auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // Posted, since accepting an existing file can bring up a question with a loop of its own.
      QTest::keyClick(name_box, Qt::Key_Return);
    }
  });
  WaitUntil("the file-save dialog to close", [] { return FindFileDialog() == nullptr; });
  return proposed;
}

void Operator::CloseWindow(const QString& name) {
  OnGui([&] {
    if (Visible(name) == nullptr) Fail("no visible window " + Utf8(name) + " to close");
  });
  Post([name] {
    // Closes the window that holds the named widget, so the name of a child works too. Posted
    // because the window may ask something before it closes.
    if (QWidget* widget = Visible(name)) widget->window()->close();
  });
}

void Operator::Snapshot(const std::string& name) {
  const char* folder = std::getenv("KELVANE_JOURNEY_SHOTS");
  // Without the variable the journey goes on at once and skips the pause below, so snapshots cost
  // an ordinary run nothing.
  if (folder == nullptr || *folder == '\0') return;
  // Let the last click's repaint reach the screen first.
  std::this_thread::sleep_for(milliseconds(300));
  OnGui([&] {
    const QString file =
        QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string());
    QScreen* screen = QGuiApplication::primaryScreen();
    // On X11 the whole screen is taken, with any dialog in front. Elsewhere only the main window
    // is drawn, so a dialog over it is not in the picture, and without a visible main window no
    // file is written.
    if (screen != nullptr && QGuiApplication::platformName() == QStringLiteral("xcb")) {
      screen->grabWindow(0).save(file);
    } else if (QWidget* window = Visible(QStringLiteral("mainf"))) {
      window->grab().save(file);
    }
  });
}

std::string Operator::DescribeScreen() {
  return OnGui([] {
    std::ostringstream out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      // The class name tells windows apart when they have no object name. A line reads like:
      // window loginf (QDialog) "title" [modal], with the text added for a message box.
      out << "  window " << Utf8(window->objectName()) << " (" << window->metaObject()->className()
          << ") \"" << Utf8(window->windowTitle()) << "\"";
      if (window == QApplication::activeModalWidget()) out << " [modal]";
      if (auto* box = qobject_cast<QMessageBox*>(window)) out << ": " << Utf8(box->text());
      out << "\n";
    }
    if (Visible(QStringLiteral("pnl_loading")) != nullptr) out << "  the loading panel is shown\n";
    return out.str();
  });
}

}  // namespace kelvane::test
