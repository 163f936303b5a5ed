// The port through which the core talks to the person in front of the program.
// The desktop program implements it with Qt widgets; tests implement it with a
// scripted fake that records what would have been shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/form.h"

namespace kelvane {

// The four kinds of message box. The numbers are the ones the handlers use.
enum class MsgKind { Information = 1, Warning = 2, Error = 3, Question = 4 };

// Which button closed a message box. Closing a question box by any other way
// than OK counts as Cancel.
enum class MsgButton { Ok, Cancel };

// What the loading panel says of an exchange's transfer: how much of the
// request went out (a save), or of the reply came in (a fetch, a download),
// and how far along the whole is, when its size is known.
struct LoadingProgress {
  enum class Direction { Sending, Receiving };
  Direction direction = Direction::Receiving;
  std::int64_t bytes = 0;
  int percent = -1;  // 0 to 100; -1 when the whole's size is not known
};

// The answer to "save before going on?": save and go on, go on without
// saving, or stay where the work is.
enum class SaveChoice { Save, Discard, Cancel };

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box with the given title. Blocks until it is answered.
  virtual MsgButton MessageBox(const std::string& caption, MsgKind kind,
                               const std::string& text) = 0;

  // A question whose OK deletes or replaces data. Cancel is its default and
  // Escape button, so that a stray Enter or Space keeps the data. The default
  // asks an ordinary question.
  virtual MsgButton AskDestructive(const std::string& caption, const std::string& text) {
    return MessageBox(caption, MsgKind::Question, text);
  }

  // Asks whether unsaved work is to be saved before going on: 저장, 저장 안 함,
  // 취소. Enter saves and Escape stays: neither key loses work. The default
  // offers no way to throw the work away: OK saves, anything else stays.
  virtual SaveChoice AskSaveDiscardCancel(const std::string& caption, const std::string& text) {
    return MessageBox(caption, MsgKind::Question, text) == MsgButton::Ok ? SaveChoice::Save
                                                                         : SaveChoice::Cancel;
  }

  // The main window's loading panel and its turning animation.
  virtual void ShowLoadingPanel() = 0;
  virtual void HideLoadingPanel() = 0;
  // Whether the panel offers "취소" (an exchange, which can be stopped).
  virtual void SetLoadingCancellable(bool cancellable) { (void)cancellable; }
  // Bytes received so far by the exchange that the panel is waiting for.
  // May be called from the worker thread of RunBlocking.
  virtual void SetLoadingBytes(std::int64_t bytes) { (void)bytes; }
  // The same with the direction and the share of the whole. May be called
  // from the worker thread of RunBlocking.
  virtual void SetLoadingProgress(const LoadingProgress& progress) {
    if (progress.direction == LoadingProgress::Direction::Receiving)
      SetLoadingBytes(progress.bytes);
  }

  // Lets pending window events through (repaint). A no-op without a window.
  virtual void ProcessEvents() = 0;

  // The standard file-save dialog, opened with a proposed path. Returns the
  // chosen path, or nothing when the person cancelled. The dialog asks
  // nothing about an existing file of the chosen name: the caller may write
  // another name and asks about the file it writes itself.
  virtual std::optional<std::string> SaveFileDialog(const std::string& proposed_path) = 0;

  // Runs a blocking piece of work (a network transfer, reading a reply, the
  // store's share of an exchange). The desktop program runs it on a worker
  // thread while the window keeps repainting and drops user input; called
  // from inside such work, it runs the work in place. The default, used by
  // tests, runs it on the calling thread. `work` must not show anything nor
  // touch a grid: only the GUI thread does.
  virtual void RunBlocking(const std::function<void()>& work) { work(); }

  // True while the GUI thread waits for RunBlocking's work. Nothing that
  // asks the person anything may start then: the wait drops their input, so
  // a dialog opened inside it could not be used until the wait ended, and the
  // wait could not end until the dialog did.
  virtual bool Waiting() const { return false; }
  // Runs `handler` now, or, inside a wait, once the outermost wait has ended.
  // For what a timer or a queued call starts (a form's timer, the first
  // activation), which may ask the person something.
  virtual void WhenNotWaiting(std::function<void()> handler) { handler(); }

  // Shows a dialog modally and returns once the dialog has closed itself
  // (Form::Close) or the person closed its window, which closes the form too.
  virtual void ShowModal(Form& dialog) = 0;
};

}  // namespace kelvane
