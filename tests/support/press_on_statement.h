// Acts at a chosen moment of an operation: the first time the store runs a
// statement, on whichever thread runs it (an exchange's worker, say).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string>

#include "store/store.h"

namespace kelvane::test {

// Calls `press` once, the first time the store runs a statement that starts
// with `prefix` (on whichever thread runs it).
class PressOnStatement {
 public:
  PressOnStatement(TDMF& store, std::string prefix, std::function<void()> press)
      : db_(store.Connection()), prefix_(std::move(prefix)), press_(std::move(press)) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &PressOnStatement::OnStatement, this);
  }
  ~PressOnStatement() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  PressOnStatement(const PressOnStatement&) = delete;
  PressOnStatement& operator=(const PressOnStatement&) = delete;
  bool pressed() const { return pressed_; }

 private:
  static int OnStatement(unsigned, void* context, void* statement, void*) {
    auto* self = static_cast<PressOnStatement*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!self->pressed_ && sql != nullptr && std::string(sql).rfind(self->prefix_, 0) == 0) {
      self->pressed_ = true;
      self->press_();
    }
    return 0;
  }
  sqlite3* db_;
  std::string prefix_;
  std::function<void()> press_;
  std::atomic<bool> pressed_{false};
};

}  // namespace kelvane::test
