// A main window on a real store in a fresh folder, with a scripted person.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "common/global_module.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {

class ZonesTest : public ::testing::Test {
 protected:
  // The order counts: the store folder derives from the settings' root, and the window is built on
  // the store, the scripted UI and the settings.
  ZonesTest() {
    settings_.root = dir_.path();
    dm_ = std::make_unique<TDMF>(settings_.StoreDir());
    form_ = std::make_unique<Tmainf>(*dm_, ui_, settings_);
  }

  Tmainf& form() { return *form_; }
  TDMF& dm() { return *dm_; }
  FakeUi& ui() { return ui_; }
  const std::filesystem::path& root() const { return dir_.path(); }

  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    ExecOrFail(dm(), sql, params);
  }

  Rows Select(const std::string& sql, const std::vector<std::string>& params = {}) {
    return SelectRows(dm(), sql, params);
  }

  // Opens the table's own file under the store folder instead of asking the window's store, so a
  // test can check what is on disk.
  Rows SelectFromFile(const std::string& file, const std::string& sql) {
    return SelectFromTableFile(settings_.StoreDir() / file, sql, SQLITE_OPEN_READWRITE);
  }

  // A log that was never written reads as an empty string, since the iterator is at its end at
  // once.
  std::string Log() const {
    std::ifstream in(settings_.LogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // GROUP is an SQL keyword, hence the quotes around the table name.
  Rows StoredGroups(const std::string& part) {
    return Select("SELECT CODE, NAME FROM \"GROUP\" WHERE PART = ? ORDER BY CODE", {part});
  }

  void AddGroup(const std::string& part, const std::string& code, const std::string& name) {
    Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {part, code, name});
  }
  // Zones are stored under PART 'JUSO' and management goes to EXT1. BIGO is the joined address:
  // 역삼동 without ri gives "서울특별시 강남구 역삼동", with no trailing blank.
  void AddJibunZone(const std::string& code, const std::string& dong, const std::string& ri = "",
                    const std::string& management = "") {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1) "
        "VALUES ('JUSO', ?, ?, '서울특별시', '강남구', ?, ?, ?)",
        {code, "서울특별시 강남구 " + dong + (ri.empty() ? "" : " " + ri), dong, ri, management});
  }
  // The part is "JU" plus the zone code, so A0001 gives JUA0001. EXT2 gets the fixed text 'keep',
  // by which a test can see whether an operation changed that column.
  void AddJibunDetail(const std::string& zone, const std::string& code, const std::string& bigo,
                      const std::string& ri, const std::string& ext1 = "") {
    Exec("INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1, EXT2) VALUES (?, ?, ?, ?, ?, 'keep')",
         {"JU" + zone, code, bigo, ri, ext1});
  }
  void AddRoadZone(const std::string& code, const std::string& dong) {
    Exec(
        "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) "
        "VALUES ('ROAD', ?, ?, '부산광역시', '기장군', ?)",
        {code, "부산광역시 기장군 " + dong, dong});
  }
  // Writes DONG and RI exactly as given, so the caller chooses the layout: road name in dong with
  // ri empty, or township in dong and road name in ri.
  void AddRoadDetail(const std::string& zone, const std::string& code, const std::string& dong,
                     const std::string& ri, const std::string& number, const std::string& bigo,
                     const std::string& ext1 = "") {
    Exec("INSERT INTO ROAD (PART, CODE, DONG, RI, EXT2, BIGO, EXT1) VALUES (?, ?, ?, ?, ?, ?, ?)",
         {"RO" + zone, code, dong, ri, number, bigo, ext1});
  }

 private:
  // Members are destroyed in reverse order: the window goes before the store it uses, and both go
  // before the settings, the UI and the folder.
  TempDir dir_;
  Settings settings_;
  FakeUi ui_;
  std::unique_ptr<TDMF> dm_;
  std::unique_ptr<Tmainf> form_;
};

}  // namespace kelvane::test
