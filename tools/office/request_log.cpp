/*
 * Formats one finished request as a single line and writes it to standard error. The worker
 * threads of all listeners share the stream, so a mutex guards the write.
 */
#include "request_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace kelvane::office {

namespace {
std::mutex log_mutex;
}  // namespace

std::string LogSafe(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    // With the limit 40, a text of 40 bytes stays whole and one of 41 becomes 40 bytes and "...".
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  }
  return out;
}

void LogRequest(const RequestLine& line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string(stamp) + " " + std::string(line.listener) + " " +
                     std::string(line.method) + " " + LogSafe(line.path, 80);
  if (!line.command.empty()) text += " key1=" + LogSafe(line.command);
  if (!line.account.empty()) text += " id=" + LogSafe(line.account);
  text += " -> " + std::to_string(line.status);
  if (!line.outcome.empty()) text += " " + line.outcome;
  if (!line.fault.empty()) text += " fault=" + line.fault;
  text += " " + std::to_string(line.milliseconds) + "ms\n";
  // The line is put together before the lock is taken, so threads wait only for the write and the
  // flush.
  std::lock_guard lock(log_mutex);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace kelvane::office
