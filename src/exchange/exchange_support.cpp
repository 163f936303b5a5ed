/*
 * Works out progress figures, swaps a post's progress handler for the length of a transfer, and
 * holds the store's lock around work run off the GUI thread.
 */
#include "exchange/exchange_support.h"

namespace kelvane {

int SharePercent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return -1;
  if (part >= whole) return 100;
  if (part <= 0) return 0;
  // Multiplied before dividing and rounded down: 999 of 1000 gives 99, so 100 appears only for a
  // complete transfer.
  return static_cast<int>(part * 100 / whole);
}

ExchangeTimeouts& Timeouts() {
  static ExchangeTimeouts timeouts;
  return timeouts;
}

LoadingBytesScope::LoadingBytesScope(TWebPost& post, Ui& ui)
    : post_(post), saved_(post.OnProgress) {
  // The handler keeps a reference to `ui`, which must outlive this scope.
  post_.OnProgress = [&ui](TWebPost& sender, std::int64_t position, std::int64_t) {
    LoadingProgress progress;
    progress.bytes = position;
    progress.percent = SharePercent(position, sender.ReplyLength());
    ui.SetLoadingProgress(progress);
  };
}

LoadingBytesScope::~LoadingBytesScope() { post_.OnProgress = std::move(saved_); }

bool PostShowingBytes(TWebPost& post, Ui& ui) {
  LoadingBytesScope bytes(post, ui);
  return post.Post();
}

void OffGuiThread(Ui& ui, TDMF& store, const std::function<void()>& work,
                  const std::atomic<bool>* cancel) {
  ui.RunBlocking([&] {
    const std::lock_guard<std::mutex> lock(store.WorkerLock());
    // Made after the lock and so released before it.
    const TDMF::StopScope stop(store, cancel);
    work();
  });
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a three-byte Hangul
    // syllable counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace kelvane
