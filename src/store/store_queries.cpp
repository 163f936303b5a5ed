// The routines through which every handler runs its SQL (OpenQuery,
// ExecQuery, the log of a failed statement) and the transactions that make
// one operation's changes one commit. Where the tables come from and go to is
// store.cpp.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/text.h"
#include "store/store.h"

namespace kelvane {

namespace {

constexpr const char* kExecSavepoint = "kelvane_exec";

bool IsBlankTail(const char* tail, const char* end) {
  for (const char* p = tail; p < end; ++p) {
    char c = *p;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') return false;
  }
  return true;
}

// The statement with the values in place of its parameters, for the log when
// SQLite cannot prepare it (and so cannot expand it itself). Parameters are
// counted as SQLite numbers them, outside quotes and comments.
std::string ExpandForLog(std::string_view sql, const std::vector<std::string>& params,
                         std::size_t first) {
  std::string out;
  std::size_t next = first;
  std::size_t i = 0;
  auto value = [&](std::size_t index) {
    return index < params.size() ? QuoteLiteral(params[index]) : std::string("NULL");
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t j = sql.find(close, i + 1);
      j = j == std::string_view::npos ? sql.size() : j + 1;
      out.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      j = j == std::string_view::npos ? sql.size() : j;
      out.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '?') {
      std::size_t j = i + 1;
      while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
      if (j > i + 1) {
        std::size_t n = std::stoul(std::string(sql.substr(i + 1, j - i - 1)));
        out += n >= 1 ? value(first + n - 1) : "NULL";
        next = std::max(next, first + n);
      } else {
        out += value(next++);
      }
      i = j;
    } else if ((c == ':' || c == '@' || c == '$') && i + 1 < sql.size() &&
               (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      std::size_t j = i + 1;
      while (j < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) {
        ++j;
      }
      out += value(next++);
      i = j;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

bool BindTexts(sqlite3_stmt* stmt, const std::vector<std::string>& params, std::size_t first,
               int count) {
  for (int k = 0; k < count; ++k) {
    std::size_t index = first + static_cast<std::size_t>(k);
    if (index >= params.size()) return false;
    const std::string& value = params[index];
    if (sqlite3_bind_text64(stmt, k + 1, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

}  // namespace

// --- queries ---------------------------------------------------------------

bool TDMF::TransactionLost() const {
  return transaction_depth_ > 0 && sqlite3_get_autocommit(db_.get()) != 0;
}

void TDMF::NoteFault(int code) {
  if (!IsStoreFault(code)) return;
  last_fault_ = code;
  statement_fault_ = code;
}

bool TDMF::RefuseStatement(std::string_view tag, std::string_view statement,
                           const std::vector<std::string>& params) {
  if (ended_) {
    statement_fault_ = SQLITE_MISUSE;
    WriteLog(std::string(tag) +
             "refused, the tables are written and closed: " + ExpandForLog(statement, params, 0));
    return true;
  }
  if (!TransactionLost()) return false;
  statement_fault_ = last_fault_ != 0 ? last_fault_ : SQLITE_ABORT;
  LogFailure(tag, nullptr, statement, params);
  return true;
}

void TDMF::LogFailure(std::string_view tag, sqlite3_stmt* stmt, std::string_view statement,
                      const std::vector<std::string>& params) {
  if (stmt != nullptr) NoteFault(sqlite3_extended_errcode(db_.get()));
  std::string text;
  if (stmt != nullptr) {
    char* expanded = sqlite3_expanded_sql(stmt);
    if (expanded != nullptr) text = expanded;
    sqlite3_free(expanded);
  }
  if (text.empty()) text = ExpandForLog(statement, params, 0);
  // A later statement of several starts with the blanks after the ";".
  std::size_t start = text.find_first_not_of(" \t\r\n");
  WriteLog(std::string(tag) + (start == std::string::npos ? "" : text.substr(start)));
}

bool TDMF::OpenQuery(Query& query, std::string_view statement, std::string_view tag,
                     const std::vector<std::string>& params) {
  query.Close();
  statement_fault_ = 0;
  if (RefuseStatement(tag, statement, params)) return false;
  std::string sql(statement);
  const char* end = sql.c_str() + sql.size();
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  SqliteStmt stmt(raw);
  // One statement with exactly as many values as it has parameters.
  if (rc != SQLITE_OK || !stmt || !IsBlankTail(tail, end)) {
    NoteFault(rc);  // reading the schema can meet the disk's fault too
    LogFailure(tag, nullptr, statement, params);
    return false;
  }
  int count = sqlite3_bind_parameter_count(stmt.get());
  bool bound = BindTexts(stmt.get(), params, 0, count);
  if (!bound || static_cast<std::size_t>(count) != params.size()) {
    LogFailure(tag, stmt.get(), statement, params);
    return false;
  }
  rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    LogFailure(tag, stmt.get(), statement, params);
    return false;
  }
  query.Open(stmt.release(), rc == SQLITE_ROW);
  return rc == SQLITE_ROW;
}

bool TDMF::ExecQuery(Query& query, std::string_view statement, std::string_view tag,
                     const std::vector<std::string>& params) {
  query.Close();
  statement_fault_ = 0;
  if (RefuseStatement(tag, statement, params)) return false;
  std::string sql(statement);
  const char* next = sql.c_str();
  const char* end = next + sql.size();
  std::size_t used = 0;
  bool several = false;
  bool first = true;
  bool ok = true;
  while (ok) {
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), next, static_cast<int>(end - next), &raw, &tail);
    SqliteStmt stmt(raw);
    if (rc != SQLITE_OK) {
      NoteFault(rc);
      LogFailure(tag, nullptr, std::string_view(next, static_cast<std::size_t>(end - next)),
                 std::vector<std::string>(params.begin() + static_cast<std::ptrdiff_t>(used),
                                          params.end()));
      ok = false;
      break;
    }
    if (!stmt) {
      // Nothing but blanks and comments left; a text with no statement at all
      // is a failure.
      if (first) {
        LogFailure(tag, nullptr, statement, params);
        ok = false;
      }
      break;
    }
    if (first) {
      // Several statements run all or none.
      several = !IsBlankTail(tail, end);
      if (several && !ExecSql(db_.get(), std::string("SAVEPOINT ") + kExecSavepoint)) {
        NoteFault(sqlite3_extended_errcode(db_.get()));
        LogFailure(tag, nullptr, statement, params);
        return false;
      }
      first = false;
    }
    int count = sqlite3_bind_parameter_count(stmt.get());
    // A lone statement with values left over must not run at all.
    bool spare = !several && static_cast<std::size_t>(count) < params.size();
    if (!BindTexts(stmt.get(), params, used, count) || spare) {
      LogFailure(tag, stmt.get(), statement, params);
      ok = false;
      break;
    }
    used += static_cast<std::size_t>(count);
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      LogFailure(tag, stmt.get(), statement, params);
      ok = false;
      break;
    }
    next = tail;
  }
  if (ok && used != params.size()) {
    LogFailure(tag, nullptr, statement, params);
    ok = false;
  }
  if (several) {
    std::string savepoint = kExecSavepoint;
    if (!ok) ExecSql(db_.get(), "ROLLBACK TO " + savepoint);
    if (!ExecSql(db_.get(), "RELEASE " + savepoint)) {
      // The commit of an outermost savepoint failed: nothing of it stays.
      NoteFault(sqlite3_extended_errcode(db_.get()));
      if (ok) LogFailure(tag, nullptr, statement, params);
      if (transaction_depth_ == 0 && !sqlite3_get_autocommit(db_.get())) {
        ExecSql(db_.get(), "ROLLBACK");
      } else {
        ExecSql(db_.get(), "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint);
      }
      ok = false;
    }
  }
  return ok;
}

// --- transactions ----------------------------------------------------------

namespace {

std::string SavepointName(int depth) { return "kelvane_tx_" + std::to_string(depth); }

}  // namespace

TDMF::Transaction::Transaction(TDMF& store, Span span)
    : store_(store), depth_(store.transaction_depth_) {
  std::string error;
  if (store_.ended_) {
    active_ = false;
    throw StoreError("the tables are written and closed", SQLITE_MISUSE);
  }
  if (depth_ == 0) store_.last_fault_ = 0;
  // Only the outermost transaction commits, so only it can choose how.
  if (depth_ == 0 && span == Span::kSeveralTables) {
    if (!store_.UseRollbackJournals(true, &error)) {
      const int code = store_.last_fault_;
      store_.UseRollbackJournals(false, nullptr);
      active_ = false;
      throw StoreError("cannot begin a transaction over several tables: " + error, code);
    }
    rollback_journals_ = true;
  }
  std::string sql = depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT " + SavepointName(depth_);
  if (!ExecSql(store_.db_.get(), sql, &error)) {
    const int code = sqlite3_extended_errcode(store_.db_.get());
    EndRollbackJournals();
    active_ = false;
    throw StoreError("cannot begin a transaction: " + error, code);
  }
  ++store_.transaction_depth_;
}

TDMF::Transaction::~Transaction() {
  if (active_) Rollback();
}

void TDMF::Transaction::EndRollbackJournals() {
  if (!rollback_journals_) return;
  rollback_journals_ = false;
  // A file left with its rollback journal works on, at the cost of a few
  // more syncs per commit, until the next start puts it back on WAL.
  store_.UseRollbackJournals(false, nullptr);
}

bool TDMF::Transaction::Commit() {
  if (!active_) return false;
  if (store_.transaction_depth_ != depth_ + 1) {
    throw StoreError("a transaction is committed before the one inside it");
  }
  std::string sql = depth_ == 0 ? "COMMIT" : "RELEASE " + SavepointName(depth_);
  // A transaction SQLite has rolled back by itself holds nothing to commit;
  // what ran after that must not count either (the statements refuse then).
  if (store_.TransactionLost() || !ExecSql(store_.db_.get(), sql)) {
    const int code = sqlite3_extended_errcode(store_.db_.get());
    if (IsStoreFault(code) && store_.last_fault_ == 0) store_.last_fault_ = code;
    Rollback();
    return false;
  }
  active_ = false;
  --store_.transaction_depth_;
  EndRollbackJournals();
  return true;
}

void TDMF::Transaction::Rollback() {
  sqlite3* db = store_.db_.get();
  if (depth_ == 0) {
    // SQLite may have rolled back already after an error such as a full disk.
    if (!sqlite3_get_autocommit(db)) ExecSql(db, "ROLLBACK");
  } else {
    std::string name = SavepointName(depth_);
    ExecSql(db, "ROLLBACK TO " + name + "; RELEASE " + name);
  }
  active_ = false;
  store_.transaction_depth_ = depth_;
  EndRollbackJournals();
}

}  // namespace kelvane
