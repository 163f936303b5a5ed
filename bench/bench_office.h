// What the exchange benchmarks share: the generated account, a scratch
// folder, a kelvane-office on loopback with that account in its database.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/settings.h"
#include "exchange/row_text.h"

namespace kelvane::bench {

std::string Padded(int number, int width);
std::string ZoneCodeOf(int zone);

// The generated account, the same for every benchmark: kZones zones and
// `details` detail addresses spread over them, eight groups.
struct Account {
  std::vector<ZoneRowValues> zones;
  std::vector<JibunDetailValues> details;
  std::vector<GroupRowValues> groups;
};
Account MakeAccount(int details);

// A fresh folder under the temporary folder, removed at the end.
class BenchDir {
 public:
  BenchDir();
  ~BenchDir();
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The built kelvane-office on free loopback ports, with its own database in
// `folder`; `data` is the folder of address data it reads.
class Office {
 public:
  explicit Office(const std::filesystem::path& folder,
                  const std::filesystem::path& data = KELVANE_DATA_DIR);
  ~Office();
  Office(const Office&) = delete;
  Office& operator=(const Office&) = delete;
  void Stop();
  int http_port() const { return http_port_; }

 private:
  pid_t pid_ = -1;
  int http_port_ = 0;
};

// The settings of a program whose root folder is "<folder>/root" and whose
// head office and address-database server are this office.
Settings OfficeSettings(const std::filesystem::path& folder, const Office& office);

void Exec(sqlite3* db, const std::string& sql);

// Puts the account straight into the office's database, as a finished save
// would have left it.
void LoadOfficeAccount(const std::filesystem::path& office_db, const Account& account);

}  // namespace kelvane::bench
