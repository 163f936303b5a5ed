// What the fetch, the save and the download share: the time-outs of their
// requests, the bytes-received display while a post runs, and posting with
// the reply read as one piece.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "common/ui.h"
#include "net/web_post.h"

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
// far on the loading panel; the post's own progress handler comes back after.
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

// Posts with the loading panel counting the bytes. True when the request was
// sent and the whole reply read.
bool PostShowingBytes(TWebPost& post, Ui& ui);

// The number of characters (not bytes) of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace kelvane
