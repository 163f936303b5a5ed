// A zone's address download against every I/O fault of the store: the
// zone's addresses are stored whole or not at all, the detail grid shows
// exactly what the table holds, and an address list that came but could not
// be stored is told.
#include <algorithm>
#include <string>
#include <vector>

#include "faults/fault_fixture.h"

namespace kelvane::test {
namespace {

struct DownloadCase {
  const char* name;
  const char* zone_sql;
  const char* details_sql;  // the zone's details as the table holds them
  Grid Tmainf::*master;
  Grid Tmainf::*detail;
  void (Tmainf::*load_master)();
  void (Tmainf::*click_zone)(int, int);
  std::vector<int> shown_columns;  // the detail grid's PART, CODE, BIGO and number
};

const DownloadCase kCases[] = {
    {"lot-number",
     "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
     "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', '')",
     "SELECT PART, CODE, BIGO, RI FROM JIBUN WHERE PART = 'JUA0001' ORDER BY CODE",
     &Tmainf::grd_jibun_master,
     &Tmainf::grd_jibun_detail,
     &Tmainf::LoadJibunMaster,
     &Tmainf::grd_jibun_masterClickCell,
     {jibun_detail_col::kPart, jibun_detail_col::kCode, jibun_detail_col::kDetailAddress,
      jibun_detail_col::kLotNumber}},
    {"road-name",
     "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
     "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')",
     "SELECT PART, CODE, BIGO, EXT2 FROM ROAD WHERE PART = 'ROA0001' ORDER BY CODE",
     &Tmainf::grd_road_master,
     &Tmainf::grd_road_detail,
     &Tmainf::LoadRoadMaster,
     &Tmainf::grd_road_masterClickCell,
     {road_detail_col::kPart, road_detail_col::kCode, road_detail_col::kDetailAddress,
      road_detail_col::kBuildingNumber}},
};

class DownloadFaultTest : public FaultTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadFaultTest, TheZonesAddressesAreStoredWholeOrNotAtAllAndShownAsStored) {
  const DownloadCase& c = GetParam();
  Exec(c.zone_sql);
  // The grid's rows; an empty grid keeps one blank row.
  const auto shown = [&] {
    Rows rows = GridRows(form().*c.detail, c.shown_columns);
    std::erase_if(rows, [](const auto& row) {
      return std::all_of(row.begin(), row.end(), [](const auto& cell) { return cell.empty(); });
    });
    return rows;
  };
  const auto click = [&] {
    (form().*c.load_master)();
    (form().*c.click_zone)((form().*c.master).FirstDataRow(), 1);
  };
  // The whole list, downloaded without a fault.
  click();
  const Rows whole = SelectRows(dm(), c.details_sql);
  ASSERT_GE(whole.size(), 3u);
  ASSERT_EQ(shown(), whole);
  ASSERT_TRUE(ui().messages.empty());

  const int runs = ForEachFailurePoint(
      vfs, {std::string(c.name) + " download", StoreUse::kChanges}, FaultKinds(),
      [&] {
        Exec("DELETE FROM JIBUN WHERE PART <> 'JUSO'");
        Exec("DELETE FROM ROAD WHERE PART <> 'ROAD'");
        ui().messages.clear();
      },
      click,
      [&](const FaultRun& run) {
        const Rows stored = SelectRows(dm(), c.details_sql);
        ASSERT_TRUE(stored == whole || stored.empty()) << "part of the list was kept";
        EXPECT_EQ(shown(), stored) << "the grid shows rows the table does not hold";
        if (stored.empty()) {
          ASSERT_EQ(ui().messages.size(), 1u) << "addresses that were not stored are told";
          EXPECT_NE(ui().LastMessage().text.find("저장하지 못했습니다"), std::string::npos);
          if (run.fault.code == SQLITE_FULL) {
            EXPECT_NE(ui().LastMessage().text.find("디스크 공간이 부족하여"), std::string::npos)
                << ui().LastMessage().text;
          }
        } else {
          EXPECT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
        }
        EXPECT_EQ(SelectFromFile(c.name[0] == 'l' ? "JIBUN.bin" : "ROAD.bin", c.details_sql,
                                 SQLITE_OPEN_READWRITE),
                  stored);
      });
  std::printf("%s download: %d runs with a fault\n", c.name, runs);
}

INSTANTIATE_TEST_SUITE_P(BothSystems, DownloadFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           return std::string(info.param.name[0] == 'l' ? "LotNumber" : "RoadName");
                         });

}  // namespace
}  // namespace kelvane::test
