// The base of every core form (the main window and its dialogs). A form owns
// its grids and values; the view that shows it only forwards events. Dialogs
// are shown modally through Ui::ShowModal and end when the form closes itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kelvane {

class Form {
 public:
  virtual ~Form() = default;

  // The caption of the active page of the first tabbed page control among the
  // form's components; nothing when the form has no such control.
  virtual std::optional<std::string> ActivePageCaption() const { return std::nullopt; }

  // Marks the form closed and tells the view (which ends its modal loop or
  // hides its window). Closing a form that is already closed does nothing, so
  // a handler may close it without checking who closed it first.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (close_handler_) close_handler_();
  }
  bool Closed() const { return closed_; }
  // Makes a closed form showable again (a view calls this before showing it).
  void ResetClosed() { closed_ = false; }
  // Set by the view that shows the form; an empty function removes it.
  void SetCloseHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }

 private:
  bool closed_ = false;
  std::function<void()> close_handler_;
};

}  // namespace kelvane
