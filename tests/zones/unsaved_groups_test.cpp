// Group assignments made in the lot-number detail grid and not yet stored:
// whatever would drop them asks first, and the answer decides.
#include <functional>
#include <string>
#include <vector>

#include "zones_fixture.h"

namespace kelvane::test {
namespace {

namespace mc = jibun_master_col;
namespace dc = jibun_detail_col;

constexpr const char* kStoredGroup = "SELECT EXT1 FROM JIBUN WHERE PART = 'JUA0001' AND CODE = ?";

// Two zones with details; zone A0001 on screen, group 아파트 ticked.
class UnsavedGroupsTest : public ZonesTest {
 protected:
  void SetUp() override {
    form().DbServer = "127.0.0.1:9";  // no download is meant to start
    AddGroup("JUSO", "1", "아파트");
    AddGroup("JUSO", "3", "빌딩");
    AddJibunZone("A0001", "역삼동");
    AddJibunZone("A0002", "삼성동");
    AddJibunDetail("A0001", "0001", "개나리", "1-1", "");
    AddJibunDetail("A0001", "0002", "래미안", "2-1", "3");
    AddJibunDetail("A0002", "0001", "삼성아파트", "9-9", "1");
    form().LoadGroup1();
    form().LoadJibunMaster();
    form().grd_jibun_masterClickCell(ZoneRow("A0001"), mc::kAddress);
    form().grd_group1.SetCheck(GroupRow("1"), CheckState::Ticked);
  }
  int ZoneRow(const std::string& code) { return RowWith(form().grd_jibun_master, mc::kCode, code); }
  int GroupRow(const std::string& code) {
    return RowWith(form().grd_group1, group_col::kCode, code);
  }
  int DetailRow(const std::string& code) {
    return RowWith(form().grd_jibun_detail, dc::kCode, code);
  }
  static int RowWith(const Grid& grid, int col, const std::string& value) {
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      if (grid.Cell(row, col) == value) return row;
    }
    ADD_FAILURE() << "no row " << value;
    return -1;
  }
  // Assigns the ticked group to detail 0001 (it has none).
  void AssignGroup() { form().grd_jibun_detailClickCell(DetailRow("0001"), dc::kGroupName); }
  std::string StoredGroup(const std::string& code) { return Select(kStoredGroup, {code})[0][0]; }
  std::string ShownPart() { return form().grd_jibun_detail.Cell(1, dc::kPart); }
  std::string CurrentZone() {
    const Grid& zones = form().grd_jibun_master;
    return zones.Cell(zones.CurrentRow(), mc::kCode);
  }
};

// What each answer does to a click on another zone.
struct AnswerCase {
  const char* name;
  SaveChoice answer;
  bool store_refuses;       // the table refuses the update of the save
  const char* stored;       // detail 0001's group in the table afterwards
  const char* shown_part;   // the zone whose details are on screen afterwards
  const char* current;      // the zone grid's selection afterwards
  const char* shown_group;  // detail 0001's group on screen, when A0001 stays
};

class UnsavedGroupsAnswerTest : public UnsavedGroupsTest,
                                public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UnsavedGroupsAnswerTest, AnotherZoneAsksAndTheAnswerDecides) {
  const AnswerCase& c = GetParam();
  if (c.store_refuses) {
    Exec(
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON JIBUN "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  AssignGroup();
  ui().save_choices.push_back(c.answer);
  form().grd_jibun_masterClickCell(ZoneRow("A0002"), mc::kAddress);
  EXPECT_EQ(ui().save_questions,
            std::vector<std::string>{"저장하지 않은 그룹 지정 1건이 있습니다. 저장하시겠습니까?"});
  EXPECT_EQ(StoredGroup("0001"), c.stored);
  EXPECT_EQ(ShownPart(), c.shown_part);
  EXPECT_EQ(CurrentZone(), c.current);
  if (c.shown_group != nullptr) {
    EXPECT_EQ(form().grd_jibun_detail.Cell(DetailRow("0001"), dc::kGroupCode), c.shown_group);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnsavedGroupsAnswerTest,
    ::testing::Values(
        AnswerCase{"save", SaveChoice::Save, false, "1", "JUA0002", "A0002", nullptr},
        AnswerCase{"discard", SaveChoice::Discard, false, "", "JUA0002", "A0002", nullptr},
        AnswerCase{"cancel", SaveChoice::Cancel, false, "", "JUA0001", "A0001", "1"},
        AnswerCase{"save_refused", SaveChoice::Save, true, "", "JUA0001", "A0001", "1"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Every way out of the zone on screen asks, and 취소 keeps the work there.
TEST_F(UnsavedGroupsTest, EveryWayThatDropsTheDetailsAsksAndCancelStays) {
  struct Case {
    const char* name;
    std::function<bool(Tmainf&)> act;  // false: the way out was refused
  };
  const Case cases[] = {
      {"zone click",
       [this](Tmainf& f) {
         f.grd_jibun_masterClickCell(ZoneRow("A0002"), mc::kAddress);
         return ShownPart() != "JUA0001";
       }},
      {"zone list double-click",
       [](Tmainf& f) {
         f.grd_jibun_masterDblClick();
         return f.grd_jibun_detail.Cell(1, dc::kPart).empty();
       }},
      {"zone deletion",
       [this](Tmainf& f) {
         f.btn_jibun_master_delClick();
         return !ui().destructive_texts.empty();
       }},
      {"detail deletion",
       [this](Tmainf& f) {
         f.grd_jibun_detail.SetCheck(DetailRow("0002"), CheckState::Ticked);
         f.btn_jibun_detail_delClick();
         return !ui().destructive_texts.empty();
       }},
      {"close", [](Tmainf& f) { return f.FormCloseQuery(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().save_questions.clear();
    ui().destructive_texts.clear();
    AssignGroup();
    ASSERT_EQ(form().UnsavedGroupCount(), 1);
    ui().save_choices.push_back(SaveChoice::Cancel);
    EXPECT_FALSE(c.act(form()));
    EXPECT_EQ(ui().save_questions.size(), 1u);
    EXPECT_EQ(form().grd_jibun_detail.Cell(DetailRow("0001"), dc::kGroupCode), "1");
    EXPECT_EQ(StoredGroup("0001"), "");
    // Taken back by hand: nothing unsaved, nothing asked, the way is free.
    AssignGroup();
    ASSERT_EQ(form().UnsavedGroupCount(), 0);
    EXPECT_TRUE(form().FormCloseQuery());
    EXPECT_EQ(ui().save_questions.size(), 1u);
  }
}

// The count is of rows whose group differs from the table's, both ways.
TEST_F(UnsavedGroupsTest, CountsEveryRowWhoseGroupDiffersFromTheTable) {
  EXPECT_EQ(form().UnsavedGroupCount(), 0);
  AssignGroup();
  // Detail 0002 loses its group 3.
  form().grd_jibun_detailClickCell(DetailRow("0002"), dc::kGroupName);
  EXPECT_EQ(form().UnsavedGroupCount(), 2);
  EXPECT_TRUE(form().FormCloseQuery() == false);
  EXPECT_EQ(ui().save_questions.back(),
            "저장하지 않은 그룹 지정 2건이 있습니다. 저장하시겠습니까?");
  ui().save_choices.push_back(SaveChoice::Save);
  EXPECT_TRUE(form().FormCloseQuery());
  EXPECT_EQ(StoredGroup("0001"), "1");
  EXPECT_EQ(StoredGroup("0002"), "0");
  EXPECT_EQ(form().UnsavedGroupCount(), 0);
}

// A stored row without 상세주소 and 번지 is one 입력 leaves out: a group put
// on it is not counted, so choosing 저장 lets the operator go on instead of
// asking again after every save.
TEST_F(UnsavedGroupsTest, ARowTheSaveLeavesOutIsNotCountedAndSaveLetsGo) {
  AddJibunDetail("A0001", "0003", "", "", "");
  form().grd_jibun_masterClickCell(ZoneRow("A0001"), mc::kAddress);
  AssignGroup();
  form().grd_jibun_detailClickCell(DetailRow("0003"), dc::kGroupName);
  EXPECT_EQ(form().UnsavedGroupCount(), 1);
  ui().save_choices.push_back(SaveChoice::Save);
  EXPECT_TRUE(form().FormCloseQuery());
  EXPECT_EQ(ui().save_questions,
            std::vector<std::string>{"저장하지 않은 그룹 지정 1건이 있습니다. 저장하시겠습니까?"});
  EXPECT_EQ(StoredGroup("0001"), "1");
  EXPECT_EQ(StoredGroup("0003"), "");
}

// The keyboard's way to assign a group acts as the click on the group name.
TEST_F(UnsavedGroupsTest, GroupKeyAssignsTheTickedGroupAndTakesItAway) {
  struct Case {
    const char* detail;
    const char* code_after;
    const char* name_after;
  };
  const Case cases[] = {
      {"0001", "1", "아파트"},  // no group: the ticked one
      {"0001", "0", ""},        // again: taken away
      {"0002", "0", ""},        // a group of its own: taken away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const int row = DetailRow(c.detail);
    form().grd_jibun_detailGroupKey(row);
    EXPECT_EQ(form().grd_jibun_detail.Cell(row, dc::kGroupCode), c.code_after);
    EXPECT_EQ(form().grd_jibun_detail.Cell(row, dc::kGroupName), c.name_after);
  }
}

}  // namespace
}  // namespace kelvane::test
