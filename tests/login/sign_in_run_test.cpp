// The first tick of Timer1 against a real kelvane-office and a real store:
// nobody signs in and the window closes; somebody does and the four lists are
// loaded from the tables, with the default lot-number groups seeded once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "login_fixture.h"
#include "store/query.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// Kept in ascending code order, because the seeding tests build their expected rows by walking
// this list and compare them with a query ordered by the numeric code.
const std::vector<std::pair<std::string, std::string>> kDefaultGroups = {
    {"1", "아파트"},           {"2", "모텔/호텔"},          {"3", "빌딩"},
    {"4", "관공서/은행"},      {"5", "빌라/주택/오피스텔"}, {"6", "교회/성당/종교"},
    {"7", "학교/학원/유치원"}, {"8", "병원/상가/공공업소"}};

// Reads each field as text, so expected values are strings even for numbers. A statement that
// cannot be opened gives no rows, the same result as a query that matches nothing.
Rows ReadRows(TDMF& store, const std::string& sql) {
  Query query(store);
  Rows rows;
  if (!store.OpenQuery(query, sql, "test: ")) return rows;
  while (!query.Eof()) {
    std::vector<std::string> row;
    for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
    rows.push_back(row);
    query.Next();
  }
  return rows;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
// calling test is marked failed but keeps running, so the SQL is streamed into the message to tell
// which statement it was.
void Exec(TDMF& store, const std::string& sql, const std::vector<std::string>& params) {
  Query query(store);
  ASSERT_TRUE(store.ExecQuery(query, sql, "test: ", params)) << sql;
}

// The data rows of a grid, columns from..to.
Rows GridRows(const Grid& grid, int from, int to) {
  // Both column bounds are included: 1 and 2 give name and code for the group grids. A grid with
  // nothing listed still has one blank data row, so its result is one row of empty strings, not an
  // empty list.
  Rows rows;
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    std::vector<std::string> cells;
    for (int col = from; col <= to; ++col) cells.push_back(grid.Cell(row, col));
    rows.push_back(cells);
  }
  return rows;
}

// The person in the dialog: what they type, then which button they press.
std::function<void(Form&)> Person(std::string id, std::string password, bool sign_in) {
  // Captures by copy, because the callback is stored in on_modal and runs after Person has
  // returned. The cast to a reference throws if some form other than the login dialog is opened.
  return [=](Form& form) {
    auto& login = dynamic_cast<Tloginf&>(form);
    login.FormShow();
    if (!sign_in) {
      login.btn_cancelClick();
      return;
    }
    login.txt_id = id;
    login.txt_pass = password;
    login.btn_loginClick();
  };
}

// The office process is started once per test suite and shared by its tests, while temp_ is a
// member and so is new for each test. That keeps the stored tables of one test out of the next.
class SignInRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = new OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  // Repeated calls within one test name the same directory. The restart tests rely on this: their
  // second Program opens the tables that the first one saved.
  Settings MakeSettings() const { return OfficeSettings(*office_, temp_.path() / "Toran"); }

  static OfficeProcess* office_;
  TempDir temp_;
};
OfficeProcess* SignInRunTest::office_ = nullptr;

// One way of leaving the dialog without being signed in, with the LoginState and the number of
// message boxes expected afterwards.
struct NobodySignsIn {
  const char* name;
  std::function<void(Form&)> person;
  const char* login_state;
  std::size_t messages;  // the refusal's box, shown by the dialog, not by the run
};

class SignInRunQuitTest : public SignInRunTest,
                          public ::testing::WithParamInterface<NobodySignsIn> {};

TEST_P(SignInRunQuitTest, ClosesTheMainWindowAndLoadsNothing) {
  Program program(MakeSettings());
  // Gives the tables something to load. If the lists were filled in spite of the refusal, the
  // first group cell would show "x" instead of staying blank.
  Exec(program.dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {"JUSO", "1", "x"});
  program.main.Timer1.SetEnabled(true);
  // Has to be set before the tick, since the dialog opens and is answered inside Timer1Timer.
  program.ui.on_modal = GetParam().person;
  program.main.Timer1Timer();

  // One dialog per tick: after a refused password the run does not open a second one.
  EXPECT_EQ(program.ui.modal_count, 1);
  EXPECT_FALSE(program.main.Timer1.enabled);
  EXPECT_TRUE(program.main.Closed());
  EXPECT_EQ(program.main.LoginState, GetParam().login_state);
  EXPECT_EQ(program.main.grd_group1.Cell(1, group_col::kName), "");
  // Still only the row inserted above, so the run added no groups of its own.
  EXPECT_EQ(ReadRows(program.dm, "SELECT CODE FROM \"GROUP\"").size(), 1u);
  EXPECT_EQ(program.ui.messages.size(), GetParam().messages);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. In the refused case the login button is pressed once and the callback returns
// without Cancel, which is why the state is empty and not "C".
INSTANTIATE_TEST_SUITE_P(
    People, SignInRunQuitTest,
    ::testing::Values(NobodySignsIn{"Quit", Person("", "", false), "C", 0},
                      // Closed by the window's close command: the state stays empty.
                      NobodySignsIn{"WindowClosed",
                                    [](Form& form) { dynamic_cast<Tloginf&>(form).FormShow(); }, "",
                                    0},
                      NobodySignsIn{"RefusedThenClosed", Person("demo", "wrong", true), "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInRunTest, SuccessLoadsTheFourListsFromTheTables) {
  Program program(MakeSettings());
  TDMF& dm = program.dm;
  const char* zone =
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  // Stored with A0002 ahead of A0001, while the grid is expected to list A0001 first. The order
  // shown therefore cannot be the order of insertion.
  Exec(dm, zone, {"JUSO", "A0002", "서울 중구 명동", "서울", "중구", "명동", "", "11"});
  Exec(dm, zone, {"JUSO", "A0001", "서울 강남구 역삼동", "서울", "강남구", "역삼동", "", "12"});
  // Belongs to another PART, so it must not turn up in the master list, which is expected to hold
  // just the two JUSO zones.
  Exec(dm, zone, {"JUA0001", "0001", "역삼아파트", "", "", "", "", "1"});
  Exec(dm, "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES (?, ?, ?, ?, ?, ?)",
       {"ROAD", "A0001", "서울 강남구 테헤란로", "서울", "강남구", "역삼동"});
  // Code 3 goes in before code 1, and the grid is expected to keep "빌딩" above "아파트". That is the
  // order of the names, not of the codes.
  Exec(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {"JUSO", "3", "빌딩"});
  Exec(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {"JUSO", "1", "아파트"});
  Exec(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)", {"ROAD", "1", "상가"});

  program.main.Timer1.SetEnabled(true);
  // The id is typed with a capital letter, yet UserId is expected to be "demo" after the sign-in.
  program.ui.on_modal = Person("Demo", "demo", true);
  program.main.Timer1Timer();

  EXPECT_FALSE(program.main.Timer1.enabled);
  EXPECT_FALSE(program.main.Closed());
  EXPECT_EQ(program.main.LoginState, "T");
  EXPECT_EQ(program.main.UserId, "demo");
  EXPECT_EQ(GridRows(program.main.grd_jibun_master, 1, 2),
            (Rows{{"서울 강남구 역삼동", "A0001"}, {"서울 중구 명동", "A0002"}}));
  EXPECT_EQ(GridRows(program.main.grd_road_master, 1, 2),
            (Rows{{"서울 강남구 테헤란로", "A0001"}}));
  EXPECT_EQ(GridRows(program.main.grd_group1, 1, 2), (Rows{{"빌딩", "3"}, {"아파트", "1"}}));
  EXPECT_EQ(GridRows(program.main.grd_group2, 1, 2), (Rows{{"상가", "1"}}));
  // Groups existed: nothing was seeded.
  EXPECT_EQ(ReadRows(dm, "SELECT CODE FROM \"GROUP\" WHERE PART = 'JUSO'").size(), 2u);
  EXPECT_TRUE(program.ui.messages.empty());
}

TEST_F(SignInRunTest, EmptyStoreIsSeededWithTheEightGroupsOnce) {
  const std::string log_path = MakeSettings().LogPath().string();
  {
    // Lives in its own block so that it is destroyed before the second Program opens the same
    // directory.
    Program program(MakeSettings());
    program.ui.on_modal = Person("demo", "demo", true);
    program.main.Timer1.SetEnabled(true);
    program.main.Timer1Timer();
    ASSERT_EQ(program.main.LoginState, "T");

    // The codes are text, so they are cast to sort as numbers. A plain text sort would put a "10"
    // ahead of a "2".
    Rows stored = ReadRows(program.dm,
                           "SELECT CODE, NAME FROM \"GROUP\" WHERE PART = 'JUSO' "
                           "ORDER BY CAST(CODE AS INTEGER)");
    Rows expected;
    for (const auto& [code, name] : kDefaultGroups) expected.push_back({code, name});
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(ReadRows(program.dm, "SELECT CODE FROM \"GROUP\" WHERE PART <> 'JUSO'").empty());

    // The grid shows them sorted by name, codes beside them.
    Rows shown = GridRows(program.main.grd_group1, 1, 2);
    // Swaps each pair to match the grid, which has the name first, then sorts by the bytes of the
    // name. "관공서/은행" with code 4 comes first and "학교/학원/유치원" with code 7 last.
    Rows sorted;
    for (const auto& row : expected) sorted.push_back({row[1], row[0]});
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ(GridRows(program.main.grd_group2, 1, 2), (Rows{{"", ""}}));
    EXPECT_EQ(FileBytes(log_path).find("Group1:"), std::string::npos);
    // Writes the seeded groups out before this Program ends, for the second start to find.
    program.dm.SaveTables();
  }
  // The next start finds the groups and seeds nothing.
  Program again(MakeSettings());
  again.ui.on_modal = Person("demo", "demo", true);
  again.main.Timer1Timer();
  ASSERT_EQ(again.main.LoginState, "T");
  // Counts without a PART filter, so 8 rules out both a second seeding and any road-name group.
  EXPECT_EQ(ReadRows(again.dm, "SELECT CODE FROM \"GROUP\"").size(), 8u);
  EXPECT_EQ(again.main.grd_group1.DataRowCount(), 8);
}

TEST_F(SignInRunTest, GroupsDeletedByTheOperatorAreSeededAgain) {
  {
    Program program(MakeSettings());
    // Leaves the GROUP table non-empty when the first run starts. The eight groups are still
    // expected, so only lot-number groups count when deciding whether to seed.
    Exec(program.dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)",
         {"ROAD", "4", "길"});
    program.ui.on_modal = Person("demo", "demo", true);
    program.main.Timer1Timer();
    ASSERT_EQ(program.main.LoginState, "T");
    ASSERT_EQ(program.main.grd_group1.DataRowCount(), 8);
    // The operator deletes every lot-number group with "삭 제", answering OK.
    Grid& groups = program.main.grd_group1;
    // The first data row is deleted each time, as the remaining groups move up into it. The check
    // on the code stops the loop if the blank row is reached early.
    for (int deleted = 0; deleted < 8; ++deleted) {
      groups.SetCurrentRow(groups.FirstDataRow());
      ASSERT_NE(groups.Cell(groups.FirstDataRow(), group_col::kCode), "");
      program.main.btn_group1_delClick();
    }
    // Eight deletions, one box for each.
    EXPECT_EQ(program.ui.messages.size(), 8u);
    EXPECT_TRUE(ReadRows(program.dm, "SELECT CODE FROM \"GROUP\" WHERE PART = 'JUSO'").empty());
    EXPECT_EQ(GridRows(groups, 1, 2), (Rows{{"", ""}}));
    // Saves the deletions too. Without this step the second start would not be sure to see a store
    // without lot-number groups.
    program.dm.SaveTables();
  }
  // The next start finds none and seeds the eight again.
  Program again(MakeSettings());
  again.ui.on_modal = Person("demo", "demo", true);
  again.main.Timer1Timer();
  ASSERT_EQ(again.main.LoginState, "T");
  Rows expected;
  for (const auto& [code, name] : kDefaultGroups) expected.push_back({code, name});
  EXPECT_EQ(ReadRows(again.dm,
                     "SELECT CODE, NAME FROM \"GROUP\" WHERE PART = 'JUSO' "
                     "ORDER BY CAST(CODE AS INTEGER)"),
            expected);
  EXPECT_EQ(again.main.grd_group1.DataRowCount(), 8);
  // Road-name groups are never seeded, and the existing one stays.
  EXPECT_EQ(GridRows(again.main.grd_group2, 1, 2), (Rows{{"길", "4"}}));
}

}  // namespace
}  // namespace kelvane::test
