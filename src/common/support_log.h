// The lines that the head office's support desk reads in Info.log, written
// from places that do not hold the store: every message box the operator was
// shown, transfers that failed, replies that could not be read, handlers that
// failed. The running store names where they go while it is open.
//
// Nothing secret is ever handed in: no password, no request body.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvane {

using SupportLogWriter = std::function<void(std::string_view message)>;

// Makes `writer` the destination until the scope ends (the store's lifetime);
// the one it replaced comes back after. Tests that open a store each get
// their own Info.log.
class SupportLogScope {
 public:
  explicit SupportLogScope(SupportLogWriter writer);
  ~SupportLogScope();
  SupportLogScope(const SupportLogScope&) = delete;
  SupportLogScope& operator=(const SupportLogScope&) = delete;

 private:
  SupportLogWriter previous_;
};

// Writes one entry, from any thread; nothing when no store is open.
void WriteSupportLog(std::string_view message);

// The entry of a message box: its title and its text.
std::string MessageBoxLogLine(const std::string& caption, const std::string& text);

}  // namespace kelvane
