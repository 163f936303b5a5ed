// How catalogue entries become rows of the address search grid: the road-name
// merge by town type, on its own, as a table of reply sequences.
#include "lookup/catalogue_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/global_module.h"
#include "lookup/addressf.h"

namespace kelvane::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Cuts the parts out of the management code: `code` is its first five characters and `dongsrl` the
// next three, so "4183025021" gives "41830" and "250". Without a management code both stay empty.
CatalogueRow Entry(std::string sido, std::string gugun, std::string dong, std::string dongtype,
                   std::string admsrl = "") {
  CatalogueRow row;
  row.sido = std::move(sido);
  row.gugun = std::move(gugun);
  row.dong = std::move(dong);
  // A filler that no expected row of the merge table contains: a merge that copied the village
  // into the grid would fail every case that lists a place.
  row.ri = "리는 쓰지 않음";
  row.admsrl = admsrl;
  row.code = admsrl.substr(0, std::min<std::size_t>(5, admsrl.size()));
  // The length is checked first because substr throws when its start lies past the end; a code
  // under eight characters gives an empty serial, not a shortened one.
  row.dongsrl = admsrl.size() >= 8 ? admsrl.substr(5, 3) : "";
  row.dongtype = std::move(dongtype);
  return row;
}

// Clearing leaves one blank data row rather than none. The first entry with a place fills it, so
// the expected tables hold no extra blank row.
Grid EmptiedGrid() {
  Grid grid = MakeAddressGrid();
  ClearGrid(grid);
  return grid;
}

// Region, district, town, village and management code of every data row.
Rows Shown(const Grid& grid) {
  Rows rows;
  // DataRowsEnd is one past the last data row. The blank row of an emptied grid is listed too, as
  // five empty cells.
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    rows.push_back({grid.Cell(row, address_col::kSido), grid.Cell(row, address_col::kGugun),
                    grid.Cell(row, address_col::kDong), grid.Cell(row, address_col::kRi),
                    grid.Cell(row, address_col::kManagement)});
  }
  return rows;
}

// The reply is merged in order, and the order counts: a town and a township swapped give a
// different grid. gtest builds the test name from `name`, so it must be unique and free of blanks.
struct MergeCase {
  const char* name;
  std::vector<CatalogueRow> reply;
  Rows shown;
};

class RoadMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RoadMergeTest, ListsEachTownOnceAndEachDistrictOfTownshipsOnce) {
  Grid grid = EmptiedGrid();
  for (const CatalogueRow& entry : GetParam().reply) MergeRoadRow(grid, entry);
  EXPECT_EQ(Shown(grid), GetParam().shown);
}

const std::string kGyeonggi = "경기도";

// Type "0" gets a row unless its region, district and town are listed; type "1" gets one without
// town unless its region and district are. The first row keeps its code: 호평동 stays 4136010100 when
// 4136010199 follows. A township after 호평동 finds 남양주시 listed and is dropped, while 호평동 after the
// township's row still counts as new. The region is part of the match, so 양평군 in two regions gives
// two rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoadMergeTest,
    ::testing::Values(MergeCase{"FirstEntryFillsTheBlankRow",
                                {Entry("서울특별시", "영등포구", "여의도동", "0", "1156011000")},
                                {{"서울특별시", "영등포구", "여의도동", "", "1156011000"}}},
                      MergeCase{"TwoTownshipsOfOneDistrictGiveOneRowWithoutTown",
                                {Entry(kGyeonggi, "양평군", "양평읍", "1", "4183025000"),
                                 Entry(kGyeonggi, "양평군", "강상면", "1", "4183031000")},
                                {{kGyeonggi, "양평군", "", "", "4183025000"}}},
                      MergeCase{"TownsAreListedOncePerName",
                                {Entry(kGyeonggi, "남양주시", "호평동", "0", "4136010100"),
                                 Entry(kGyeonggi, "남양주시", "평내동", "0", "4136010200"),
                                 Entry(kGyeonggi, "남양주시", "호평동", "0", "4136010199")},
                                {{kGyeonggi, "남양주시", "호평동", "", "4136010100"},
                                 {kGyeonggi, "남양주시", "평내동", "", "4136010200"}}},
                      MergeCase{"ATownshipAfterATownOfItsDistrictIsDropped",
                                {Entry(kGyeonggi, "남양주시", "호평동", "0", "4136010100"),
                                 Entry(kGyeonggi, "남양주시", "와부읍", "1", "4136025000")},
                                {{kGyeonggi, "남양주시", "호평동", "", "4136010100"}}},
                      MergeCase{"ATownAfterTheTownshipsOfItsDistrictIsStillListed",
                                {Entry(kGyeonggi, "남양주시", "와부읍", "1", "4136025000"),
                                 Entry(kGyeonggi, "남양주시", "호평동", "0", "4136010100")},
                                {{kGyeonggi, "남양주시", "", "", "4136025000"},
                                 {kGyeonggi, "남양주시", "호평동", "", "4136010100"}}},
                      MergeCase{"TownshipsOfDifferentDistrictsGetARowEach",
                                {Entry(kGyeonggi, "양평군", "양평읍", "1", "4183025000"),
                                 Entry(kGyeonggi, "가평군", "가평읍", "1", "4182025000"),
                                 Entry("강원특별자치도", "양평군", "양평읍", "1", "9999925000")},
                                {{kGyeonggi, "양평군", "", "", "4183025000"},
                                 {kGyeonggi, "가평군", "", "", "4182025000"},
                                 {"강원특별자치도", "양평군", "", "", "9999925000"}}},
                      MergeCase{"AnyOtherTypeIsAlwaysListedWithoutTown",
                                {Entry(kGyeonggi, "양평군", "양평읍", "2", "4183025000"),
                                 Entry(kGyeonggi, "양평군", "양평읍", "", "4183025000")},
                                {{kGyeonggi, "양평군", "", "", "4183025000"},
                                 {kGyeonggi, "양평군", "", "", "4183025000"}}},
                      // An entry that names no place stands for the blank row
                      // of the emptied grid: the blank row stays as it is.
                      MergeCase{"AnEntryWithoutPlaceKeepsTheBlankRow",
                                {Entry("", "", "", "1"), Entry("", "", "", "0")},
                                {{"", "", "", "", ""}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(RoadMergeTest, AddedRowsHaveNoCheckBoxUntilTheSearchAddsThem) {
  Grid grid = EmptiedGrid();
  // The result tells whether the entry got a row. The second township of 양평군 finds its district
  // listed and returns false, so three entries leave two rows.
  EXPECT_TRUE(MergeRoadRow(grid, Entry(kGyeonggi, "양평군", "양평읍", "1", "4183025000")));
  EXPECT_FALSE(MergeRoadRow(grid, Entry(kGyeonggi, "양평군", "강상면", "1", "4183031000")));
  EXPECT_TRUE(MergeRoadRow(grid, Entry(kGyeonggi, "가평군", "가평읍", "1", "4182025000")));
  // Ends the test when the count is off, since the checks below read row 2.
  ASSERT_EQ(grid.DataRowCount(), 2);
  EXPECT_EQ(grid.Check(1), CheckState::None);
  EXPECT_EQ(grid.Check(2), CheckState::None);
  EXPECT_EQ(grid.Cell(2, address_col::kRoadCode), "41820");
  EXPECT_EQ(grid.Cell(2, address_col::kTownSerial), "250");
}

// Unlike the merge, this writes town and village even when the type is empty, and into the row
// number it is given.
TEST(JibunRowTest, EveryFieldGoesToItsColumn) {
  Grid grid = EmptiedGrid();
  CatalogueRow entry = Entry(kGyeonggi, "양평군", "양평읍", "", "4183025021");
  entry.ri = "양근리";
  WriteJibunRow(grid, 1, entry);
  EXPECT_EQ(Shown(grid), (Rows{{kGyeonggi, "양평군", "양평읍", "양근리", "4183025021"}}));
  EXPECT_EQ(grid.Cell(1, address_col::kRoadCode), "41830");
  EXPECT_EQ(grid.Cell(1, address_col::kTownSerial), "250");
}

}  // namespace
}  // namespace kelvane::test
