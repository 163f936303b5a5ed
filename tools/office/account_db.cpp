/*
 * Keeps accounts, administrators, address lists and registrations in one SQLite file, reached
 * through a single connection guarded by a mutex. Each account has zones, details and groups per
 * address system, and their pending column separates live rows (0) from an upload still arriving
 * (1). Road lists are replaced in one call. Lot-number lists come in steps: OpenLotNumberUpload
 * stages zones and groups, AppendLotNumberDetails adds batches, and the last batch swaps the
 * staged set in. Readers select pending = 0, so they see the old set until that swap commits.
 * InsertRows and DropPending take neither lock nor transaction and rely on their callers for both.
 */
#include "account_db.h"

#include <stdexcept>
#include <type_traits>

#include "password.h"
#include "sqlite_statement.h"

namespace kelvane::office {

namespace {

// These names are stored in the system column and also written out as literals in several queries
// below, so changing one means changing those queries and the existing rows. A value other than
// kLotNumber counts as road.
const char* SystemName(AddressSystem system) {
  return system == AddressSystem::kLotNumber ? "jibun" : "road";
}

// Runs on every open, so each statement must tolerate objects that exist already. IF NOT EXISTS
// leaves an old table's columns as they are, which is why the upload table gets a separate check.
// The list tables have no unique key on code, so duplicate rows are kept as sent. The detail_owner
// index adds the code for lookups by zone, as in LotNumberDetailsOf.
const char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS account (
  id TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  level TEXT NOT NULL,
  company TEXT NOT NULL,
  changeip TEXT NOT NULL,
  dbserver TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS administrator (
  id TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  centerid TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS zone (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL, system TEXT NOT NULL, pending INTEGER NOT NULL,
  code TEXT, addr TEXT, sido TEXT, gugun TEXT, dong TEXT, ri TEXT
);
CREATE INDEX IF NOT EXISTS zone_owner ON zone (account, system, pending);
CREATE TABLE IF NOT EXISTS detail (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL, system TEXT NOT NULL, pending INTEGER NOT NULL,
  code TEXT, dcode TEXT, daddr TEXT, dbunji TEXT, ddong TEXT, dnewdong TEXT, dnewbunji TEXT,
  gno TEXT
);
-- In rowid order within one account's set, so the rows come back as sent without a sort.
CREATE INDEX IF NOT EXISTS detail_set ON detail (account, system, pending);
CREATE INDEX IF NOT EXISTS detail_owner ON detail (account, system, pending, code);
CREATE TABLE IF NOT EXISTS address_group (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL, system TEXT NOT NULL, pending INTEGER NOT NULL,
  gno TEXT, gname TEXT
);
CREATE INDEX IF NOT EXISTS group_owner ON address_group (account, system, pending);
CREATE TABLE IF NOT EXISTS upload (
  account TEXT NOT NULL, system TEXT NOT NULL, broken INTEGER NOT NULL DEFAULT 0,
  zone_count INTEGER NOT NULL DEFAULT 0, detail_count INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account, system)
);
CREATE TABLE IF NOT EXISTS registration (
  account TEXT NOT NULL, sido TEXT NOT NULL, gugun TEXT NOT NULL, dong TEXT NOT NULL,
  ri TEXT NOT NULL, bunji TEXT NOT NULL, apt TEXT NOT NULL, gno TEXT NOT NULL,
  registered_at INTEGER NOT NULL,
  PRIMARY KEY (account, sido, gugun, dong, ri, bunji)
);
)sql";

// Runs a unit of work in one transaction, rolled back when it throws.
template <typename Work>
auto InTransaction(sqlite3* db, Work&& work) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the work. It stands outside the try: if it fails, there is no transaction
  // to roll back. SQLite doesn't nest BEGIN, so work must not call InTransaction again.
  Execute(db, "BEGIN IMMEDIATE");
  try {
    // A void result can't be held in a variable across the COMMIT, so that case needs its own
    // branch.
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      Execute(db, "COMMIT");
    } else {
      // The result is held back until COMMIT has run, so a caller doesn't receive a value for work
      // that was not committed.
      auto result = work();
      Execute(db, "COMMIT");
      return result;
    }
  } catch (...) {
    // Called directly with its result ignored: SQLite may have ended the transaction itself, and a
    // failing ROLLBACK must not replace the original exception.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Files of an earlier build keep their pending uploads in a table without the counters;
// such an upload is dropped (the client saves again).
void UpgradeUploadTable(sqlite3* db) {
  // LIMIT 0 reads no rows; the query serves to see whether it compiles, which it doesn't when
  // either column is absent.
  if (sqlite3_exec(db, "SELECT zone_count, detail_count FROM upload LIMIT 0", nullptr, nullptr,
                   nullptr) == SQLITE_OK) {
    return;
  }
  Execute(db, "DROP TABLE upload");
  // Only the dropped table is created anew. Staged rows of the dropped upload stay in the list
  // tables, unseen by readers, until the next OpenLotNumberUpload for that account deletes them.
  Execute(db, kSchema);
}

}  // namespace

// NOMUTEX turns off SQLite's own locking of the connection, so mutex_ is what keeps two threads
// from using db_ at once. A new method that touches db_ must hold it.
AccountDb::AccountDb(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.string().c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It carries the message and must
    // be closed; it is null only when memory ran out, and closing null does nothing.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  // The destructor doesn't run for an object whose constructor throws, so the connection has to be
  // closed here.
  try {
    // Set first, so that the statements below already wait up to 5000 ms for a lock held by
    // another connection.
    sqlite3_busy_timeout(db_, 5000);
    Execute(db_, "PRAGMA journal_mode = WAL");
    // In WAL mode, NORMAL skips the sync at each commit: a power cut may lose the latest commits
    // but doesn't corrupt the file.
    Execute(db_, "PRAGMA synchronous = NORMAL");
    Execute(db_, kSchema);
    // Must follow the schema: in a new file the upload table has to exist first, or the probe
    // would fail and DROP TABLE would find nothing to drop.
    UpgradeUploadTable(db_);
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

AccountDb::~AccountDb() { sqlite3_close(db_); }

// Creates whichever of the two accounts is absent and replaces a stored hash that doesn't fit the
// given password. On a new file one hash is computed and inserted twice; on a later start with the
// same password one verification covers both rows and nothing is written.
void AccountDb::EnsureDemoAccounts(std::string_view password) {
  std::lock_guard lock(mutex_);
  std::string hash;  // one hash serves both demo accounts; computed only when needed
  // An empty hash means "not computed yet". The reference points at the local above, so it is
  // valid only within this call.
  auto current_hash = [&]() -> const std::string& {
    if (hash.empty()) hash = HashPassword(password);
    return hash;
  };
  // Both accounts usually share one hash string; one check then serves both (each check
  // costs a tenth of a second or more, on every start).
  std::string matching_hash;
  auto matches = [&](const std::string& stored) {
    // Equal hash strings fit the same password, so a plain comparison replaces a second costly
    // check. The empty test keeps the initial value from counting as a match.
    if (!matching_hash.empty() && stored == matching_hash) return true;
    if (!VerifyPassword(stored, password)) return false;
    matching_hash = stored;
    return true;
  };
  auto ensure = [&](const char* table, const char* id, auto insert) {
    // A table name can't be a bound parameter, so it is joined into the text; the calls below pass
    // only literals.
    Statement find(db_, std::string("SELECT password_hash FROM ") + table + " WHERE id = ?1");
    find.Bind(1, std::string_view(id));
    if (!find.Step()) {
      insert(current_hash());
    } else if (!matches(find.Text(0))) {
      Statement update(db_,
                       std::string("UPDATE ") + table + " SET password_hash = ?1 WHERE id = ?2");
      update.Bind(1, current_hash()).Bind(2, std::string_view(id)).Run();
    }
  };
  // These column values apply on insertion only. For an existing row, ensure changes the password
  // hash and nothing else.
  ensure("account", "demo", [&](const std::string& h) {
    Statement insert(db_,
                     "INSERT INTO account (id, password_hash, level, company, changeip, dbserver) "
                     "VALUES ('demo', ?1, '1', ?2, '127.0.0.1', '')");
    insert.Bind(1, h).Bind(2, std::string_view("켈베인 데모점")).Run();
  });
  ensure("administrator", "admin", [&](const std::string& h) {
    Statement insert(db_,
                     "INSERT INTO administrator (id, password_hash, centerid) "
                     "VALUES ('admin', ?1, 'demo')");
    insert.Bind(1, h).Run();
  });
}

std::optional<Account> AccountDb::FindAccount(std::string_view id) {
  std::lock_guard lock(mutex_);
  Statement find(db_,
                 "SELECT id, password_hash, level, company, changeip, dbserver FROM account "
                 "WHERE id = ?1");
  find.Bind(1, id);
  if (!find.Step()) return std::nullopt;
  // Filled by position, so the column order of the SELECT must match the member order of Account.
  return Account{find.Text(0), find.Text(1), find.Text(2),
                 find.Text(3), find.Text(4), find.Text(5)};
}

std::optional<Administrator> AccountDb::FindAdministrator(std::string_view id) {
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT id, password_hash, centerid FROM administrator WHERE id = ?1");
  find.Bind(1, id);
  if (!find.Step()) return std::nullopt;
  return Administrator{find.Text(0), find.Text(1), find.Text(2)};
}

// Copies the live lists into memory. It takes no lock itself because Visit does, and locking here
// as well would lock the mutex twice on one thread.
BaseDb AccountDb::Load(std::string_view account, AddressSystem system) {
  BaseDb data;
  Visit(account, system,
        {[&](const ZoneRow& row) { data.zones.push_back(row); },
         [&](const DetailRow& row) { data.details.push_back(row); },
         [&](const GroupRow& row) { data.groups.push_back(row); }});
  return data;
}

// Streams the live rows in stored order: zones, then details, then groups. The callbacks run with
// the mutex held and the transaction open, so they must not call back into this object, and a slow
// one holds up other callers. An exception from a callback rolls back and reaches the caller.
void AccountDb::Visit(std::string_view account, AddressSystem system,
                      const BaseDbVisitor& visitor) {
  std::lock_guard lock(mutex_);
  const std::string_view name = SystemName(system);
  // One read transaction, so the three lists come from the same committed save.
  InTransaction(db_, [&] {
    Statement zones(db_,
                    "SELECT code, addr, sido, gugun, dong, ri FROM zone "
                    "WHERE account = ?1 AND system = ?2 AND pending = 0 ORDER BY id");
    zones.Bind(1, account).Bind(2, name);
    // One object is refilled for each row, so a visitor that keeps a row must copy it, as Load
    // does with push_back.
    ZoneRow zone;
    while (zones.Step()) {
      zones.Text(0, zone.code);
      zones.Text(1, zone.addr);
      zones.Text(2, zone.sido);
      zones.Text(3, zone.gugun);
      zones.Text(4, zone.dong);
      zones.Text(5, zone.ri);
      visitor.zone(zone);
    }
    Statement details(db_,
                      "SELECT code, dcode, daddr, dbunji, ddong, dnewdong, dnewbunji, gno "
                      "FROM detail WHERE account = ?1 AND system = ?2 AND pending = 0 ORDER BY id");
    details.Bind(1, account).Bind(2, name);
    DetailRow detail;
    while (details.Step()) {
      details.Text(0, detail.code);
      details.Text(1, detail.dcode);
      details.Text(2, detail.daddr);
      details.Text(3, detail.dbunji);
      details.Text(4, detail.ddong);
      details.Text(5, detail.dnewdong);
      details.Text(6, detail.dnewbunji);
      details.Text(7, detail.gno);
      visitor.detail(detail);
    }
    Statement groups(db_,
                     "SELECT gno, gname FROM address_group "
                     "WHERE account = ?1 AND system = ?2 AND pending = 0 ORDER BY id");
    groups.Bind(1, account).Bind(2, name);
    GroupRow group;
    while (groups.Step()) {
      groups.Text(0, group.gno);
      groups.Text(1, group.gname);
      visitor.group(group);
    }
  });
}

// Returns live lot-number details grouped in the order of owner_codes. An unknown code adds
// nothing, and a code listed twice brings its rows twice.
std::vector<DetailRow> AccountDb::LotNumberDetailsOf(std::string_view account,
                                                     const std::vector<std::string>& owner_codes) {
  std::lock_guard lock(mutex_);
  std::vector<DetailRow> rows;
  Statement details(db_,
                    "SELECT code, dcode, daddr, dbunji, ddong, dnewdong, dnewbunji, gno "
                    "FROM detail WHERE account = ?1 AND system = 'jibun' AND pending = 0 "
                    "AND code = ?2 ORDER BY id");
  for (const std::string& owner : owner_codes) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    details.Reset();
    details.Bind(1, account).Bind(2, owner);
    while (details.Step()) {
      rows.push_back({details.Text(0), details.Text(1), details.Text(2), details.Text(3),
                      details.Text(4), details.Text(5), details.Text(6), details.Text(7)});
    }
  }
  return rows;
}

// Adds rows without removing any, so clearing an old set is the caller's task. Ids grow with
// insertion, so later batches sort after earlier ones and ORDER BY id returns rows as sent. The
// caller must hold the lock and an open transaction.
void AccountDb::InsertRows(std::string_view account, const char* system, int pending,
                           const BaseDb& data) {
  const std::string_view name(system);
  Statement zone(db_,
                 "INSERT INTO zone (account, system, pending, code, addr, sido, gugun, dong, ri) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (const ZoneRow& row : data.zones) {
    zone.Reset();
    zone.Bind(1, account).Bind(2, name).Bind(3, int64_t{pending});
    zone.Bind(4, row.code).Bind(5, row.addr).Bind(6, row.sido).Bind(7, row.gugun);
    zone.Bind(8, row.dong).Bind(9, row.ri).Run();
  }
  Statement detail(db_,
                   "INSERT INTO detail (account, system, pending, code, dcode, daddr, dbunji, "
                   "ddong, dnewdong, dnewbunji, gno) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  for (const DetailRow& row : data.details) {
    detail.Reset();
    detail.Bind(1, account).Bind(2, name).Bind(3, int64_t{pending});
    detail.Bind(4, row.code).Bind(5, row.dcode).Bind(6, row.daddr).Bind(7, row.dbunji);
    detail.Bind(8, row.ddong).Bind(9, row.dnewdong).Bind(10, row.dnewbunji).Bind(11, row.gno);
    detail.Run();
  }
  Statement group(db_,
                  "INSERT INTO address_group (account, system, pending, gno, gname) "
                  "VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const GroupRow& row : data.groups) {
    group.Reset();
    group.Bind(1, account).Bind(2, name).Bind(3, int64_t{pending});
    group.Bind(4, row.gno).Bind(5, row.gname).Run();
  }
}

// Discards an unfinished upload and does nothing when there is none. Live rows have pending = 0
// and stay.
void AccountDb::DropPending(std::string_view account, const char* system) {
  for (const char* table : {"zone", "detail", "address_group"}) {
    Statement drop(db_, std::string("DELETE FROM ") + table +
                            " WHERE account = ?1 AND system = ?2 AND pending = 1");
    drop.Bind(1, account).Bind(2, std::string_view(system)).Run();
  }
  // The upload row must go along with the staged rows; left behind, it would let further batches
  // be appended to an upload whose zones are gone.
  Statement close(db_, "DELETE FROM upload WHERE account = ?1 AND system = ?2");
  close.Bind(1, account).Bind(2, std::string_view(system)).Run();
}

// Deletes and inserts in one transaction, so a failure keeps the old lists. Empty data leaves the
// account without road lists.
void AccountDb::ReplaceRoad(std::string_view account, const BaseDb& data) {
  std::lock_guard lock(mutex_);
  InTransaction(db_, [&] {
    for (const char* table : {"zone", "detail", "address_group"}) {
      Statement drop(db_, std::string("DELETE FROM ") + table +
                              " WHERE account = ?1 AND system = 'road' AND pending = 0");
      drop.Bind(1, account).Run();
    }
    InsertRows(account, "road", 0, data);
  });
}

UploadState AccountDb::OpenLotNumberUpload(std::string_view account,
                                           const std::vector<ZoneRow>& zones,
                                           const std::vector<GroupRow>& groups) {
  std::lock_guard lock(mutex_);
  return InTransaction(db_, [&] {
    // A second open replaces an unfinished upload. This also frees the (account, system) key for
    // the INSERT below.
    DropPending(account, "jibun");
    // Staged with pending = 1, so the account's live lists go on being served meanwhile.
    InsertRows(account, "jibun", 1, BaseDb{zones, {}, groups});
    Statement open(db_,
                   "INSERT INTO upload (account, system, broken, zone_count, detail_count) "
                   "VALUES (?1, 'jibun', 0, ?2, 0)");
    open.Bind(1, account).Bind(2, static_cast<int64_t>(zones.size())).Run();
    return UploadState{zones.size(), 0};
  });
}

// Returns the running totals, or nullopt when no upload is open or the open one is marked broken.
// An empty batch with last set still completes the upload, as for zones without details.
std::optional<UploadState> AccountDb::AppendLotNumberDetails(std::string_view account,
                                                             const std::vector<DetailRow>& details,
                                                             bool last) {
  std::lock_guard lock(mutex_);
  return InTransaction(db_, [&]() -> std::optional<UploadState> {
    Statement find(db_,
                   "SELECT broken, zone_count, detail_count FROM upload "
                   "WHERE account = ?1 AND system = 'jibun'");
    find.Bind(1, account);
    if (!find.Step()) return std::nullopt;
    const bool broken = find.Integer(0) != 0;
    // The total includes this batch: with 200 stored and 50 arriving, the state says 250, and that
    // is written back below.
    UploadState state{static_cast<size_t>(find.Integer(1)),
                      static_cast<size_t>(find.Integer(2)) + details.size()};
    // Ends the read of the upload row before the same row is updated or deleted.
    find.Reset();
    if (broken) {
      // A broken upload keeps refusing batches until the last one, which clears it. Returning
      // nullopt is a normal return, so these deletions are committed and the live lists stay as
      // they were.
      if (last) DropPending(account, "jibun");
      return std::nullopt;
    }
    InsertRows(account, "jibun", 1, BaseDb{{}, details, {}});
    Statement count(db_,
                    "UPDATE upload SET detail_count = ?2 WHERE account = ?1 AND system = 'jibun'");
    count.Bind(1, account).Bind(2, static_cast<int64_t>(state.details)).Run();
    if (last) {
      // Old live rows are deleted before the staged ones become live; in the other order the
      // DELETE would take the new rows too. All three tables switch in the same transaction as the
      // last batch, so old zones can't be paired with new details.
      for (const char* table : {"zone", "detail", "address_group"}) {
        Statement drop(db_, std::string("DELETE FROM ") + table +
                                " WHERE account = ?1 AND system = 'jibun' AND pending = 0");
        drop.Bind(1, account).Run();
        Statement commit(db_, std::string("UPDATE ") + table +
                                  " SET pending = 0 WHERE account = ?1 AND system = 'jibun' "
                                  "AND pending = 1");
        commit.Bind(1, account).Run();
      }
      Statement close(db_, "DELETE FROM upload WHERE account = ?1 AND system = 'jibun'");
      close.Bind(1, account).Run();
    }
    return state;
  });
}

// Marks the upload so that later batches are refused, and leaves its rows for the last batch or
// the next open to remove. Without an open upload the UPDATE touches nothing.
void AccountDb::BreakLotNumberUpload(std::string_view account) {
  std::lock_guard lock(mutex_);
  Statement spoil(db_, "UPDATE upload SET broken = 1 WHERE account = ?1 AND system = 'jibun'");
  spoil.Bind(1, account).Run();
}

// Stores all rows or none. The key is the address down to bunji, so registering it again
// overwrites apt and gno and restarts its lifetime.
size_t AccountDb::Register(std::string_view account, const std::vector<Registration>& rows,
                           int64_t now) {
  std::lock_guard lock(mutex_);
  return InTransaction(db_, [&] {
    Statement upsert(db_,
                     "INSERT INTO registration (account, sido, gugun, dong, ri, bunji, apt, gno, "
                     "registered_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                     "ON CONFLICT (account, sido, gugun, dong, ri, bunji) DO UPDATE SET "
                     "apt = excluded.apt, gno = excluded.gno, "
                     "registered_at = excluded.registered_at");
    for (const Registration& row : rows) {
      upsert.Reset();
      upsert.Bind(1, account).Bind(2, row.sido).Bind(3, row.gugun).Bind(4, row.dong);
      upsert.Bind(5, row.ri).Bind(6, row.bunji).Bind(7, row.apt).Bind(8, row.gno);
      upsert.Bind(9, now).Run();
    }
    // Counts the rows passed in, not the rows stored: two entries with one key return 2 but leave
    // a single row, holding the later values.
    return rows.size();
  });
}

std::vector<Registration> AccountDb::Registrations(std::string_view account, int64_t now) {
  std::lock_guard lock(mutex_);
  return InTransaction(db_, [&] {
    // Expiry covers every account, not just the one asked for, and happens only when a list is
    // requested. The limit itself is expired: with a lifetime L and now = L + 100, a row from 100
    // goes and one from 101 stays.
    Statement expire(db_, "DELETE FROM registration WHERE registered_at <= ?1");
    expire.Bind(1, now - kRegistrationLifeSeconds).Run();
    Statement list(db_,
                   "SELECT sido, gugun, dong, ri, bunji, apt, gno, registered_at FROM registration "
                   "WHERE account = ?1 ORDER BY sido, gugun, dong, ri, apt, bunji");
    list.Bind(1, account);
    std::vector<Registration> rows;
    while (list.Step()) {
      rows.push_back({list.Text(0), list.Text(1), list.Text(2), list.Text(3), list.Text(4),
                      list.Text(5), list.Text(6), list.Integer(7)});
    }
    return rows;
  });
}

// Removes by full key, ignoring apt and gno, and returns how many rows really went.
size_t AccountDb::Unregister(std::string_view account, const std::vector<RegistrationKey>& keys) {
  std::lock_guard lock(mutex_);
  return InTransaction(db_, [&] {
    Statement remove(db_,
                     "DELETE FROM registration WHERE account = ?1 AND sido = ?2 AND gugun = ?3 "
                     "AND dong = ?4 AND ri = ?5 AND bunji = ?6");
    size_t removed = 0;
    for (const RegistrationKey& key : keys) {
      remove.Reset();
      remove.Bind(1, account).Bind(2, key.sido).Bind(3, key.gugun).Bind(4, key.dong);
      remove.Bind(5, key.ri).Bind(6, key.bunji).Run();
      // Must be read straight after Run, as it reports the latest statement. The complete primary
      // key is matched, so it adds 1 or 0; an unknown key, or one repeated in the list, adds 0.
      removed += static_cast<size_t>(sqlite3_changes(db_));
    }
    return removed;
  });
}

}  // namespace kelvane::office
