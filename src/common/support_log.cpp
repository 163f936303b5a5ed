#include "common/support_log.h"

#include <mutex>
#include <utility>

namespace kelvane {

namespace {

std::mutex& WriterMutex() {
  static std::mutex mutex;
  return mutex;
}

SupportLogWriter& CurrentWriter() {
  static SupportLogWriter writer;
  return writer;
}

}  // namespace

SupportLogScope::SupportLogScope(SupportLogWriter writer) {
  const std::lock_guard<std::mutex> lock(WriterMutex());
  previous_ = std::exchange(CurrentWriter(), std::move(writer));
}

SupportLogScope::~SupportLogScope() {
  const std::lock_guard<std::mutex> lock(WriterMutex());
  CurrentWriter() = std::move(previous_);
}

void WriteSupportLog(std::string_view message) {
  // Held while writing, so that two threads' entries never interleave and a
  // store that is closing waits for the entry it is given.
  const std::lock_guard<std::mutex> lock(WriterMutex());
  if (!CurrentWriter()) return;
  try {
    CurrentWriter()(message);
  } catch (...) {
    // A log that cannot be written changes nothing the operator does.
  }
}

std::string MessageBoxLogLine(const std::string& caption, const std::string& text) {
  return "MessageBox: [" + caption + "] " + text;
}

}  // namespace kelvane
