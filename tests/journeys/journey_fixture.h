// What every journey starts from: the shop's PC (an empty folder), the head
// office (kelvane-office on loopback ports), the program started on them as
// the operator starts it, and the ways to look at the table files and the
// head office's database from outside.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "journeys/operator.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {

namespace fs = std::filesystem;

inline QString Q(const char* text) { return QString::fromUtf8(text); }

std::string ReadFile(const fs::path& file);

// Texts as std::string, so that a failure prints them readably.
using Texts = std::vector<std::string>;

inline Texts Column(const std::vector<QStringList>& rows, int index) {
  Texts cells;
  for (const QStringList& row : rows) cells.push_back(row.value(index).toStdString());
  return cells;
}

inline const Texts kDefaultGroups = {"아파트",           "모텔/호텔",          "빌딩",
                                     "관공서/은행",      "빌라/주택/오피스텔", "교회/성당/종교",
                                     "학교/학원/유치원", "병원/상가/공공업소"};

inline Texts Sorted(Texts texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

class JourneyTest : public ::testing::Test {
 protected:
  // The shop's PC: the program's root folder with its settings and tables.
  fs::path Root() const { return pc_.path() / "Toran"; }
  fs::path Store() const { return Root() / "ROAD"; }

  Settings ProgramSettings() const {
    return LoadSettings({"--root", Root().string(), "--ca-file", Office().ca_path().string(),
                         "--head-office-https", Office().https_url(), "--head-office-http",
                         Office().http_url(), "--admin-app", Office().admin_url(), "--db-server",
                         Office().db_server(), "--update-url", Office().http_url()});
  }

  // One start of the program with the operator in front of it.
  void StartProgram(const Operator::Journey& journey) {
    std::string failure;
    const int result = Operator::Run(ProgramSettings(), journey, failure, fs::current_path());
    ASSERT_EQ(failure, "");
    EXPECT_EQ(result, 0);
  }

  Rows LocalZones() const {
    return SelectFromTableFile(Store() / "JIBUN.bin",
                               "SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI FROM JIBUN "
                               "WHERE PART = 'JUSO' ORDER BY CODE");
  }
  Rows LocalDetails() const {
    return SelectFromTableFile(Store() / "JIBUN.bin",
                               "SELECT PART, CODE, BIGO, RI, CAST(EXT1 AS INTEGER) FROM JIBUN "
                               "WHERE PART <> 'JUSO' ORDER BY PART, CODE");
  }
  Rows LocalGroups() const {
    return SelectFromTableFile(Store() / "GROUP.bin",
                               "SELECT PART, CODE, NAME FROM \"GROUP\" ORDER BY PART, CODE");
  }
  Rows OfficeRows(const std::string& sql) const {
    return SelectFromTableFile(Office().db_path(), sql);
  }

  // The operator at the sign-in dialog: types what is asked and signs in.
  // `groups`: the lot-number groups the main window lists once signed in.
  static void SignIn(Operator& person, const char* id, bool id_remembered,
                     const Texts& groups = kDefaultGroups) {
    person.WaitUntil("the sign-in dialog", [] { return Operator::Visible(Q("loginf")); });
    EXPECT_EQ(person.Text(Q("txt_id")), id_remembered ? Q(id) : QString());
    if (!id_remembered) person.Type(Q("txt_id"), Q(id));
    person.Type(Q("txt_pass"), Q("demo"));
    // Enter in the password box signs in, like the button.
    person.PressKey(Q("txt_pass"), Qt::Key_Return);
    person.WaitUntil("the sign-in dialog to close", [] { return !Operator::Visible(Q("loginf")); });
    person.WaitIdle();
    EXPECT_EQ(Sorted(Column(person.GridRows(Q("grd_group1"), {1}), 0)), Sorted(groups));
  }

  // Waits for the work started last to end; it must end without a message.
  static void ExpectIdleWithoutMessage(Operator& person, const std::string& after);

  // The head office, started with `args` (faults, say) before the first
  // start of the program; by default as it comes.
  OfficeProcess& StartOffice(std::vector<std::string> args = {}) {
    office_ = std::make_unique<OfficeProcess>(std::move(args));
    return *office_;
  }
  OfficeProcess& Office() const {
    if (!office_) office_ = std::make_unique<OfficeProcess>();
    return *office_;
  }

  // The address search opened from the zone panel, `district` searched, the
  // towns whose full names are `towns` ticked and saved.
  static void AddZones(Operator& person, const char* district, const Texts& towns);

  TempDir pc_;
  mutable std::unique_ptr<OfficeProcess> office_;
};

}  // namespace kelvane::test
