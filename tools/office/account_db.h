// The accounts and their base DBs, in one SQLite file (--db).
//
// Each account keeps, per address system, its zones, detail addresses and groups as the
// last save sent them, in the order sent. A lot-number save spans several requests
// (zones and groups first, then the details in batches, the last one marked): it is
// staged as a pending upload and made the account's data in one transaction by the last
// request, so a fetch never sees half of a save and a save that breaks off changes
// nothing. The registered auto-added addresses live five days.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::office {

enum class AddressSystem { kLotNumber, kRoad };

struct Account {
  std::string id;
  std::string password_hash;
  std::string level;
  std::string company;
  std::string changeip;
  std::string dbserver;  // empty: this server's own HTTP listener
};

struct Administrator {
  std::string id;
  std::string password_hash;
  std::string centerid;
};

struct ZoneRow {
  std::string code, addr, sido, gugun, dong, ri;
};

// Lot-number details use dbunji; road-name details use ddong (town), dnewdong (road name)
// and dnewbunji (building number).
struct DetailRow {
  std::string code, dcode, daddr, dbunji, ddong, dnewdong, dnewbunji, gno;
};

struct GroupRow {
  std::string gno, gname;
};

struct BaseDb {
  std::vector<ZoneRow> zones;
  std::vector<DetailRow> details;
  std::vector<GroupRow> groups;
};

// Receives the rows of a base DB one at a time; the row objects are reused between calls.
struct BaseDbVisitor {
  std::function<void(const ZoneRow&)> zone;
  std::function<void(const DetailRow&)> detail;
  std::function<void(const GroupRow&)> group;
};

struct Registration {
  std::string sido, gugun, dong, ri, bunji, apt, gno;
  int64_t registered_at = 0;  // seconds since the epoch
};

struct RegistrationKey {
  std::string sido, gugun, dong, ri, bunji;
};

struct UploadState {
  size_t zones = 0;
  size_t details = 0;
};

inline constexpr int64_t kRegistrationLifeSeconds = 5 * 24 * 60 * 60;

class AccountDb {
 public:
  // Opens or creates the file; throws std::runtime_error when that fails.
  explicit AccountDb(const std::filesystem::path& file);
  ~AccountDb();
  AccountDb(const AccountDb&) = delete;
  AccountDb& operator=(const AccountDb&) = delete;

  // The demo shop "demo" and its administrator "admin", created at the first start; a
  // changed demo password replaces the stored hash.
  void EnsureDemoAccounts(std::string_view password);

  std::optional<Account> FindAccount(std::string_view id);
  std::optional<Administrator> FindAdministrator(std::string_view id);

  BaseDb Load(std::string_view account, AddressSystem system);
  // The same rows, in the same order, without holding them all (a fetch can be 200,000
  // details).
  void Visit(std::string_view account, AddressSystem system, const BaseDbVisitor& visitor);
  std::vector<DetailRow> LotNumberDetailsOf(std::string_view account,
                                            const std::vector<std::string>& owner_codes);

  // Replaces the account's road-name data in one transaction.
  void ReplaceRoad(std::string_view account, const BaseDb& data);

  // Starts a lot-number upload with its zones and groups, dropping an unfinished one.
  UploadState OpenLotNumberUpload(std::string_view account, const std::vector<ZoneRow>& zones,
                                  const std::vector<GroupRow>& groups);
  // Adds details to the open upload; `last` makes the upload the account's data. Nothing
  // when no upload is open, or when it was marked broken (then it is dropped).
  std::optional<UploadState> AppendLotNumberDetails(std::string_view account,
                                                    const std::vector<DetailRow>& details,
                                                    bool last);
  // A batch that could not be read spoils its upload: the last request will not commit it.
  void BreakLotNumberUpload(std::string_view account);

  // Registers or refreshes addresses of one place; returns how many rows were stored.
  size_t Register(std::string_view account, const std::vector<Registration>& rows, int64_t now);
  // The registrations still alive at `now`; expired ones are removed.
  std::vector<Registration> Registrations(std::string_view account, int64_t now);
  size_t Unregister(std::string_view account, const std::vector<RegistrationKey>& keys);

 private:
  void InsertRows(std::string_view account, const char* system, int pending, const BaseDb& data);
  void DropPending(std::string_view account, const char* system);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace kelvane::office
