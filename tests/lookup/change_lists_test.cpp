// The registration and removal lists of the auto-registration dialog, byte for
// byte.
#include "lookup/change_lists.h"
#include "lookup/setaddrf_grids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane::test {
namespace {

Grid DetailGrid() { return MakeSetaddrfDetailGrid(); }
Grid ChangeGrid() { return MakeSetaddrfChangeGrid(); }

// `ticked` defaults to true, so a case spells it out just for rows that are not chosen.
struct Detail {
  std::string group, address, lot;
  bool ticked = true;
};

Grid Details(const std::vector<Detail>& rows) {
  Grid grid = DetailGrid();
  // The row count includes the header row, hence the extra one; entry i lands in grid row i + 1.
  grid.SetRowCount(1 + static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    grid.SetCell(i + 1, setaddr_detail_col::kGroupCode, rows[i].group);
    grid.SetCell(i + 1, setaddr_detail_col::kDetailAddress, rows[i].address);
    grid.SetCell(i + 1, setaddr_detail_col::kLotNumber, rows[i].lot);
    // The same code in every row. No expected list contains it, so a list that sent it would fail.
    grid.SetCell(i + 1, setaddr_detail_col::kCode, "JUA0001");
    grid.SetCheck(i + 1, rows[i].ticked ? CheckState::Ticked : CheckState::Unticked);
  }
  return grid;
}

struct RegistrationCase {
  const char* name;
  std::vector<Detail> rows;
  std::string list;
};

class RegistrationListTest : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationListTest, Bytes) {
  EXPECT_EQ(RegistrationList(Details(GetParam().rows)), GetParam().list);
}

// Each entry reads lot number, address, group code, then "||". A blank lot number drops the row
// before separators are removed, so "   " is left out while "&" passes, becomes empty and is sent
// as "x". An address of one blank is not empty and goes out unchanged. The group code is read as a
// whole number: "그룹12" gives 12, "-3" keeps its sign, "2.7" stops at the point and gives 2, and
// text without digits gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationListTest,
    ::testing::Values(
        RegistrationCase{"TwoRowsGroupCodeDefaultsToZero",
                         {{"3", "A", "12-3"}, {"", "B", "45"}},
                         "12-3|A|3||45|B|0||"},
        RegistrationCase{"UntickedRowsAreLeftOut",
                         {{"1", "공작", "21-2", false}, {"2", "광장", "28"}},
                         "28|광장|2||"},
        RegistrationCase{"RowsWithoutLotNumberAreLeftOut",
                         {{"1", "공작", ""}, {"1", "광장", "   "}, {"1", "한양", "7"}},
                         "7|한양|1||"},
        RegistrationCase{"EmptyOrSeparatorOnlyAddressIsSentAsX",
                         {{"0", "", "1"}, {"0", "&|^", "2"}, {"0", " ", "3"}},
                         "1|x|0||2|x|0||3| |0||"},
        RegistrationCase{
            "SeparatorsAreRemovedFromTheCells", {{"4", "A&B|C^D", "1|2&3"}}, "123|ABCD|4||"},
        RegistrationCase{"LotNumberOfSeparatorsOnlyIsSentAsX", {{"0", "가", "&"}}, "x|가|0||"},
        RegistrationCase{
            "GroupCodeKeepsOnlyItsDigits",
            {{"그룹12", "A", "1"}, {"x", "B", "2"}, {"-3", "C", "3"}, {"2.7", "D", "4"}},
            "1|A|12||2|B|0||3|C|-3||4|D|2||"},
        RegistrationCase{"NothingTickedGivesAnEmptyList", {{"1", "A", "1", false}}, ""}),
    [](const ::testing::TestParamInfo<RegistrationCase>& info) {
      return std::string(info.param.name);
    });

struct Registered {
  std::string sido, gugun, dong, ri, lot;
  bool ticked = true;
};

Grid Changes(const std::vector<Registered>& rows) {
  Grid grid = ChangeGrid();
  grid.SetRowCount(1 + static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    using namespace setaddr_change_col;
    grid.SetCell(i + 1, kArea, rows[i].dong);
    // A fixed address that no expected removal list contains: a registration is removed by its
    // place and lot number.
    grid.SetCell(i + 1, kDetailAddress, "아파트");
    grid.SetCell(i + 1, kLotNumber, rows[i].lot);
    grid.SetCell(i + 1, kSido, rows[i].sido);
    grid.SetCell(i + 1, kGugun, rows[i].gugun);
    grid.SetCell(i + 1, kDong, rows[i].dong);
    grid.SetCell(i + 1, kRi, rows[i].ri);
    grid.SetCheck(i + 1, rows[i].ticked ? CheckState::Ticked : CheckState::Unticked);
  }
  return grid;
}

TEST(RemovalListTest, Bytes) {
  // The first row has no village and sends "x" in its place. The second is not ticked, and the
  // third is ticked but has no lot number, so both are left out. The fourth loses its separators
  // inside the cells, which turns "1^1" into "11".
  EXPECT_EQ(RemovalList(Changes({{"서울특별시", "영등포구", "여의도동", "", "21-2"},
                                 {"경기도", "양평군", "양평읍", "양근리", "111", false},
                                 {"경기도", "양평군", "양평읍", "양근리", ""},
                                 {"경기도", "양평군", "양평&읍", "양근|리", "1^1"}})),
            "서울특별시|영등포구|여의도동|x|21-2||경기도|양평군|양평읍|양근리|11||");
  EXPECT_EQ(RemovalList(Changes({{"a", "b", "c", "d", "1", false}})), "");
  // The blank row of an emptied grid has no check box and is never chosen.
  EXPECT_EQ(RemovalList(ChangeGrid()), "");
}

}  // namespace
}  // namespace kelvane::test
