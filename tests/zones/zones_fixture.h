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
#include "support/temp_dir.h"

namespace kelvane::test {

using Rows = std::vector<std::vector<std::string>>;

class ZonesTest : public ::testing::Test {
 protected:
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
    Query query(dm());
    ASSERT_TRUE(dm().ExecQuery(query, sql, "Test: ", params)) << sql;
  }

  Rows Select(const std::string& sql, const std::vector<std::string>& params = {}) {
    Query query(dm());
    Rows rows;
    if (!dm().OpenQuery(query, sql, "Test: ", params)) return rows;
    for (; !query.Eof(); query.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Reads a table file through a connection of its own, as another process
  // would: what it sees is on disk.
  Rows SelectFromFile(const std::string& file, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    const std::string path = (settings_.StoreDir() / file).string();
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  std::string Log() const {
    std::ifstream in(settings_.LogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Rows StoredGroups(const std::string& part) {
    return Select("SELECT CODE, NAME FROM \"GROUP\" WHERE PART = ? ORDER BY CODE", {part});
  }

  void AddGroup(const std::string& part, const std::string& code, const std::string& name) {
    Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {part, code, name});
  }
  void AddJibunZone(const std::string& code, const std::string& dong, const std::string& ri = "",
                    const std::string& management = "") {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1) "
        "VALUES ('JUSO', ?, ?, '서울특별시', '강남구', ?, ?, ?)",
        {code, "서울특별시 강남구 " + dong + (ri.empty() ? "" : " " + ri), dong, ri, management});
  }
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
  void AddRoadDetail(const std::string& zone, const std::string& code, const std::string& dong,
                     const std::string& ri, const std::string& number, const std::string& bigo,
                     const std::string& ext1 = "") {
    Exec("INSERT INTO ROAD (PART, CODE, DONG, RI, EXT2, BIGO, EXT1) VALUES (?, ?, ?, ?, ?, ?, ?)",
         {"RO" + zone, code, dong, ri, number, bigo, ext1});
  }

  // The data rows of a grid, chosen columns only.
  static Rows GridRows(const Grid& grid, const std::vector<int>& cols) {
    Rows rows;
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      std::vector<std::string> cells;
      for (int col : cols) cells.push_back(grid.Cell(row, col));
      rows.push_back(std::move(cells));
    }
    return rows;
  }

  static bool IsEmptied(const Grid& grid) {
    if (grid.DataRowCount() != 1) return false;
    for (int col = 0; col < grid.ColCount(); ++col) {
      if (!grid.Cell(1, col).empty()) return false;
    }
    return grid.Check(1) == CheckState::None;
  }

 private:
  TempDir dir_;
  Settings settings_;
  FakeUi ui_;
  std::unique_ptr<TDMF> dm_;
  std::unique_ptr<Tmainf> form_;
};

}  // namespace kelvane::test
