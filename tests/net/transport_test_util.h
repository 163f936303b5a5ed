// Helpers shared by the transport tests of the two HTTP clients.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fake_ui.h"

namespace kelvane::test {

// Undoes application/x-www-form-urlencoded the way a server does, so a test
// can check that each field arrives as typed.
inline std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  auto decode = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  if (body.empty()) return fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = body.find('&', start);
    std::string pair =
        body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t equals = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, equals)),
                        equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

// The desktop program's way of running a transfer: on a worker thread while
// the caller waits. Counts the calls and remembers the worker's id.
class WorkerThreadUi : public FakeUi {
 public:
  void RunBlocking(const std::function<void()>& work) override {
    ++run_blocking_calls;
    std::thread worker([&] {
      worker_id = std::this_thread::get_id();
      work();
    });
    worker.join();
  }
  int run_blocking_calls = 0;
  std::thread::id worker_id;
};

}  // namespace kelvane::test
