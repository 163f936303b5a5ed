// What the fetch, the save and the download share: the time-outs of their
// requests, the bytes-received display while a post runs, and posting with
// the reply read as one piece.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "common/ui.h"
#include "net/web_post.h"
#include "store/store.h"

namespace kelvane {

// The time-out of the base DB fetch (four minutes: a whole account arrives in
// one reply) and of every other exchange request. They can be lowered, so
// that a server that never answers is given up sooner (tests do this).
struct ExchangeTimeouts {
  std::atomic<int> fetch_ms{240000};
  std::atomic<int> other_ms{120000};
};
ExchangeTimeouts& Timeouts();

// While it lives, every read of the post's reply shows the bytes received so
// far on the loading panel, with the share of the reply when its length is
// known; the post's own progress handler comes back after.
class LoadingBytesScope {
 public:
  LoadingBytesScope(TWebPost& post, Ui& ui);
  ~LoadingBytesScope();
  LoadingBytesScope(const LoadingBytesScope&) = delete;
  LoadingBytesScope& operator=(const LoadingBytesScope&) = delete;

 private:
  TWebPost& post_;
  TWebPost::ProgressEvent saved_;
};

// The whole percent that `part` is of `whole` (0 to 100), or -1 when the
// whole is not known (0 or less).
int SharePercent(std::int64_t part, std::int64_t whole);

// Posts with the loading panel counting the bytes. True when the request was
// sent and the whole reply read.
bool PostShowingBytes(TWebPost& post, Ui& ui);

// Runs the heavy share of an exchange (reading a reply, the store's work,
// building row texts) where the transfers run: on a worker thread in the
// desktop program, while the GUI thread keeps painting and turning the
// loading animation. `work` may use the store but never a grid or the Ui's
// boxes; the grids are refilled and messages shown on the GUI thread after it.
//
// The store is one SQLite connection, used by one thread at a time: the GUI
// thread hands it over for the span of this call and waits for the worker
// before it goes on. While it waits it runs only paints, timers of the
// animation and queued byte counts, none of which reads the store; user
// input is dropped, and every handler that could reach the store takes the
// form's ExchangeScope or checks ExchangeRunning first. The one other way in,
// the end of a Windows session writing the tables, waits for the store's
// WorkerLock, which the work holds.
// `cancel`, when given, is the exchange's stop flag (Tmainf::CancelExchange):
// the store's writers stop at the next row once it is set.
void OffGuiThread(Ui& ui, TDMF& store, const std::function<void()>& work,
                  const std::atomic<bool>* cancel = nullptr);

// The number of characters (not bytes) of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace kelvane
