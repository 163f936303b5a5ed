// One line per request on standard error: listener, method, path, command, account and
// outcome. Request bodies, and so passwords, are never written.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::office {

struct RequestLine {
  std::string_view listener;
  std::string_view method;
  std::string_view path;
  std::string_view command;  // empty when none
  std::string_view account;  // empty when none
  int status = 0;
  std::string outcome;  // e.g. "results=1 records=3"
  std::string fault;    // faults applied, empty when none
  long long milliseconds = 0;
};

void LogRequest(const RequestLine& line);
// Control characters and overlong texts are cut, so a request cannot forge log lines.
std::string LogSafe(std::string_view text, size_t limit = 40);

}  // namespace kelvane::office
