/*
 * Holds the text, grid and message helpers to written-out results. The number tests run one shared
 * table through four functions, so a row shows how the answers for one input differ. The grid
 * tests build a filled grid with MakeGrid, clear all or part of it and read back what is left,
 * with ExpectBlankRow as the shared check for an emptied row. The message and form tests use
 * test::FakeUi in place of a real user interface: answers or callbacks are set first, then the
 * calls run, then the recorded messages are read. Apart from the constant table no state passes
 * between tests.
 */
#include "common/global_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_ui.h"

namespace kelvane {
namespace {

// One input with the results expected from NumericText, IntegerText, DigitsOrDefault with "0" as
// default, and TextToInt, in that order. For "-3.9" they are "-3.9", "-3", "-3" and -3: the
// integer text is cut at the point, not rounded.
struct NumberCase {
  std::string input;
  std::string numeric;
  std::string integer;
  // Differs from integer just where that is empty or a lone minus: "-.5" leaves "-" there, which
  // holds no digit, so the default "0" comes back here.
  std::string digits_or_default;
  // The number that digits_or_default spells, so an input without digits counts as 0 and "0012" as
  // 12.
  std::int64_t value;
};

// The worked examples, every column of each; then the inputs around them
// that the handlers meet: control characters, Korean and full-width digits,
// stray minus signs and bytes that are not UTF-8.
const std::vector<NumberCase> kNumberCases = {
    {"12", "12", "12", "12", 12},
    {" 0012 ", "0012", "0012", "0012", 12},
    {"-3.9", "-3.9", "-3", "-3", -3},
    {"1,234원", "1234", "1234", "1234", 1234},
    {"A0007", "0007", "0007", "0007", 7},
    {"12.3.4", "", "", "0", 0},
    {".", "", "", "0", 0},
    {"x-5", "5", "5", "5", 5},
    {"", "", "", "0", 0},
    {"\t\r\n 42\r\n", "42", "42", "42", 42},
    {"   ", "", "", "0", 0},
    {"-", "-", "-", "0", 0},
    {"-.", "", "", "0", 0},
    {"-.5", "-.5", "-", "0", 0},
    {"5.", "5.", "5", "5", 5},
    {"- 5", "-5", "-5", "-5", -5},
    {"5-", "5", "5", "5", 5},
    {"--7", "-7", "-7", "-7", -7},
    {"1.5kg", "1.5", "1", "1", 1},
    {"１２", "", "", "0", 0},
    {"일이삼3", "3", "3", "3", 3},
    {"\xff\xfe"
     "9",
     "9", "9", "9", 9},
    {"0", "0", "0", "0", 0},
    {"-0", "-0", "-0", "-0", 0},
};

TEST(NumbersInText, ExamplesAndNeighbours) {
  for (const NumberCase& c : kNumberCases) {
    // Names the input in a failure, since the loop would otherwise not tell which row went wrong.
    SCOPED_TRACE("input «" + c.input + "»");
    EXPECT_EQ(NumericText(c.input), c.numeric);
    EXPECT_EQ(IntegerText(c.input), c.integer);
    EXPECT_EQ(DigitsOrDefault(c.input, "0"), c.digits_or_default);
    EXPECT_EQ(TextToInt(c.input), c.value);
  }
}

// The default is returned as given and need not be a number; an empty one is allowed too.
TEST(NumbersInText, DigitsOrDefaultUsesTheGivenDefault) {
  EXPECT_EQ(DigitsOrDefault("없음", "x"), "x");
  EXPECT_EQ(DigitsOrDefault("", ""), "");
  EXPECT_EQ(DigitsOrDefault("7", "x"), "7");
}

// Unlike NumericText, which gives nothing for two points, DigitsOnly drops points and joins what
// is left: "1.2.3" becomes "123" and "-12.5" becomes "-125". The minus survives after blanks or
// control characters, but not after a letter ("x-5" gives "5") and not without a digit behind it
// ("-가" gives "").
TEST(NumbersInText, DigitsOnlyKeepsDigitsAndALeadingMinus) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {" ", ""},
      {"-", ""},
      {"-12.5", "-125"},
      {"1.2.3", "123"},
      {" -0012 ", "-0012"},
      {"x-5", "5"},
      {"010-1234-5678", "01012345678"},
      {"번지 12-3", "123"},
      {"-가", ""},
      {"\x01"
       "-4",
       "-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input «" + c.input + "»");
    EXPECT_EQ(DigitsOnly(c.input), c.expected);
  }
}

TEST(NumbersInText, DigitAndDecimalPointAreAsciiOnly) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(IsDigit(c)) << c;
  // The slash and the colon sit directly below '0' and above '9' in ASCII, so they catch a range
  // that is one too wide. The code is printed as a number because 0x7F has no visible form.
  for (char c : std::string("/:aZ .-,\x7f")) EXPECT_FALSE(IsDigit(c)) << int(c);
  // Every byte of a full-width digit and of a Korean character.
  for (char c : std::string("０９일")) EXPECT_FALSE(IsDigit(c)) << int(c);
  EXPECT_TRUE(IsDecimalPoint('.'));
  // Where char is signed, 0xA1 is a negative value, so the comparison has to hold for those as
  // well.
  for (char c : std::string(",0\xa1")) EXPECT_FALSE(IsDecimalPoint(c)) << int(c);
}

TEST(NumbersInText, TextToIntCoversTheSigned32BitRangeOnly) {
  EXPECT_EQ(TextToInt("2147483647"), 2147483647);
  EXPECT_EQ(TextToInt("-2147483648"), -2147483648LL);
  // Leading zeros do not count towards the range, so the length of the text cannot decide whether
  // it fits.
  EXPECT_EQ(TextToInt("000000000000000000002147483647"), 2147483647);
  EXPECT_EQ(TextToInt("A2147483647번"), 2147483647);
  // The first two lie one step outside the limits, the third is too large even for 64 bits, and
  // the last gets out of range once its commas are dropped.
  for (const char* out_of_range :
       {"2147483648", "-2147483649", "99999999999999999999", "1,000,000,000,000"}) {
    SCOPED_TRACE(out_of_range);
    EXPECT_THROW(TextToInt(out_of_range), ConversionError);
  }
  // The error is a standard exception, so the handlers' catch-all ends it.
  try {
    // This is 2 to the power of 32: a conversion that merely kept the low 32 bits would return 0
    // instead of failing.
    TextToInt("4294967296");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "number out of range");
  }
}

// Blanks are kept, so "O'Neil & Co #1" ends up with two in a row where the ampersand stood. The
// eight characters are ASCII, and ASCII bytes do not occur inside a longer UTF-8 character, so
// Korean text cannot be damaged by removing them.
TEST(TextCleaning, StripSpecialCharsRemovesExactlyItsEightCharacters) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"O'Neil & Co #1", "ONeil  Co 1"},  {"&|^*$#+'", ""},
      {"a&b|c^d*e$f#g+h'i", "abcdefghi"}, {"  보람아파트 101동  ", "  보람아파트 101동  "},
      {"50%-\"\\/=?!@", "50%-\"\\/=?!@"}, {"", ""},
      {"\xea\xb0", "\xea\xb0"},  // a cut-off character passes untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input «" + c.input + "»");
    EXPECT_EQ(StripSpecialChars(c.input), c.expected);
  }
}

// Removes three characters, & | and ^, and leaves the other five that StripSpecialChars takes. The
// default depends on the stripped result, not on the input: "||||" becomes empty and gives "0",
// while a single blank counts as something left.
TEST(TextCleaning, StripSeparatorsFallsBackToTheDefaultOnlyWhenNothingIsLeft) {
  const struct {
    std::string input;
    std::string default_text;
    std::string expected;
  } cases[] = {
      {"&|^", "x", "x"},        {" ", "x", " "},
      {"", "x", "x"},           {"", "", ""},
      {"a|b&c^d", "x", "abcd"}, {"*$#+'", "x", "*$#+'"},
      {"||||", "0", "0"},       {"현대|아파트", "x", "현대아파트"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input «" + c.input + "»");
    EXPECT_EQ(StripSeparators(c.input, c.default_text), c.expected);
  }
}

// The search goes on behind each replacement. That is why "aaa" with "a" turned into "aa" stops at
// six letters, and "aaaa" with "aa" turned into "a" gives "aa" and not "a". An empty search text
// leaves the text as it is.
TEST(TextCleaning, ReplaceAllIsCaseSensitiveAndDoesNotRescan) {
  const struct {
    std::string text, old_text, new_text, expected;
  } cases[] = {
      {"a-b-c", "-", "|", "a|b|c"}, {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "a", "aa"},    {"abab", "ab", "b", "bb"},
      {"ABab", "ab", "x", "ABx"},   {"서울시 서울구", "서울", "부산", "부산시 부산구"},
      {"text", "", "x", "text"},    {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},  {"abc", "abc", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("«" + c.text + "» «" + c.old_text + "» → «" + c.new_text + "»");
    EXPECT_EQ(ReplaceAll(c.text, c.old_text, c.new_text), c.expected);
  }
}

// Each data row carries its original row number in columns 1 and 2, so a test can tell which row
// moved where after a removal.
Grid MakeGrid(int data_rows, int footer_rows = 0) {
  Grid grid("grd_test", {{"", 35}, {"주 소", 300}, {"주소코드", 0}}, 1, footer_rows);
  // The row count covers header and footer rows too: 5 data rows under one header make 6.
  grid.SetRowCount(grid.HeaderRows() + data_rows + footer_rows);
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    // Text in column 0 makes ExpectBlankRow notice if clearing leaves that column filled.
    grid.SetCell(row, 0, "check");
    grid.SetCell(row, 1, "주소 " + std::to_string(row));
    grid.SetCell(row, 2, "A" + std::to_string(row));
  }
  grid.AddCheckBoxes();
  return grid;
}

// A blank row has no check box at all: None is expected, which is a different state from Unticked.
void ExpectBlankRow(const Grid& grid, int row) {
  for (int col = 0; col < grid.ColCount(); ++col) EXPECT_EQ(grid.Cell(row, col), "") << col;
  EXPECT_EQ(grid.Check(row), CheckState::None);
}

TEST(ClearGrid, LeavesTheHeaderAndOneBlankRow) {
  Grid grid = MakeGrid(20);
  grid.SetCheck(5, CheckState::Ticked);
  // Row 17 no longer exists after clearing, so the current row has to come back to row 1.
  grid.SetCurrentRow(17);
  ClearGrid(grid);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.DataRowCount(), 1);
  ExpectBlankRow(grid, 1);
  EXPECT_EQ(grid.Cell(0, 1), "주 소");
  EXPECT_EQ(grid.CurrentRow(), 1);
}

TEST(ClearGrid, KeepsFooterAndExtraHeaderRows) {
  Grid grid("grd_test", {{"선택", 35}, {"그 룹 명", 140}}, 2, 1);
  // Two headers, six data rows and one footer, so the footer is row 8. The size must be set before
  // the cells, because a write outside the grid is dropped. After clearing, the blank row is 2 and
  // the footer has moved up to 3.
  grid.SetRowCount(2 + 6 + 1);
  grid.SetCell(1, 1, "두 번째 머리");
  grid.SetCell(8, 1, "합계 6");
  grid.SetCell(4, 1, "아파트");
  ClearGrid(grid);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.HeaderRows(), 2);
  EXPECT_EQ(grid.Cell(1, 1), "두 번째 머리");
  ExpectBlankRow(grid, 2);
  EXPECT_EQ(grid.Cell(3, 1), "합계 6");
}

// Clearing adds the blank row when there is none, and a second call changes nothing more.
TEST(ClearGrid, OnAnEmptiedOrRowlessGridLeavesOneBlankRow) {
  Grid grid = MakeGrid(0);
  EXPECT_EQ(grid.DataRowCount(), 0);
  ClearGrid(grid);
  EXPECT_EQ(grid.RowCount(), 2);
  ExpectBlankRow(grid, 1);
  ClearGrid(grid);
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(ClearGridRow, RemovesTheRowUnlessItIsTheOnlyOne) {
  Grid grid = MakeGrid(5);
  grid.SetCheck(4, CheckState::Ticked);
  // Rows 4 and 5 move up by one, and the tick set on row 4 travels with its row to 3.
  ClearGridRow(grid, 3);
  ASSERT_EQ(grid.DataRowCount(), 4);
  EXPECT_EQ(grid.Cell(2, 2), "A2");
  EXPECT_EQ(grid.Cell(3, 2), "A4");
  EXPECT_TRUE(grid.IsTicked(3));
  EXPECT_EQ(grid.Cell(4, 2), "A5");

  // The last remaining data row is emptied instead of removed, so the grid keeps a row to show.
  Grid single = MakeGrid(1);
  single.SetCheck(1, CheckState::Ticked);
  ClearGridRow(single, 1);
  EXPECT_EQ(single.RowCount(), 2);
  ExpectBlankRow(single, 1);
}

TEST(ClearGridRow, LeavesRowsThatAreNotDataRowsAlone) {
  Grid grid = MakeGrid(2, 1);
  grid.SetCell(3, 1, "합계");
  // With a header at 0, data at 1 and 2 and the footer at 3, these are the rows just outside the
  // data on both sides, plus some far off.
  for (int row : {-1, 0, 3, 4, 100}) {
    SCOPED_TRACE(row);
    ClearGridRow(grid, row);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(0, 1), "주 소");
    EXPECT_EQ(grid.Cell(1, 2), "A1");
    EXPECT_EQ(grid.Cell(3, 1), "합계");
  }
}

// A form with an active page, whose caption ShowFormMessage uses as the title.
class PagedForm : public Form {
 public:
  explicit PagedForm(std::string caption) : caption_(std::move(caption)) {}
  std::optional<std::string> ActivePageCaption() const override { return caption_; }

 private:
  std::string caption_;
};

TEST(MessageBoxes, ShowMessageBoxPassesCaptionKindAndTextAndReturnsTheAnswer) {
  test::FakeUi ui;
  // Two answers for four calls: the first question gets Cancel, the other calls return Ok, and the
  // list is used up at the end.
  ui.answers = {MsgButton::Cancel, MsgButton::Ok};
  EXPECT_EQ(ShowMessageBox(ui, "확인", MsgKind::Question, "삭제하시겠습니까?"), MsgButton::Cancel);
  EXPECT_EQ(ShowMessageBox(ui, "알림", MsgKind::Information, "저장되었습니다."), MsgButton::Ok);
  EXPECT_EQ(ShowMessageBox(ui, "확인", MsgKind::Question, "다시?"), MsgButton::Ok);
  EXPECT_EQ(ShowMessageBox(ui, "오류", MsgKind::Error, "실패"), MsgButton::Ok);
  ASSERT_EQ(ui.messages.size(), 4u);
  EXPECT_EQ(ui.messages[0].caption, "확인");
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Question);
  EXPECT_EQ(ui.messages[0].text, "삭제하시겠습니까?");
  EXPECT_EQ(ui.messages[1].kind, MsgKind::Information);
  EXPECT_EQ(ui.messages[3].kind, MsgKind::Error);
  EXPECT_TRUE(ui.answers.empty());
}

TEST(MessageBoxes, ShowFormMessageTakesTheTitleFromTheActivePage) {
  test::FakeUi ui;
  Form plain;
  PagedForm paged("지번주소");
  ui.answers = {MsgButton::Cancel};
  // The warning returns Ok and leaves the scripted Cancel for the question after it. A plain form
  // has no page caption, so the title is empty.
  EXPECT_EQ(ShowFormMessage(ui, plain, MsgKind::Warning, "선택하세요."), MsgButton::Ok);
  EXPECT_EQ(ShowFormMessage(ui, paged, MsgKind::Question, "삭제?"), MsgButton::Cancel);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].caption, "");
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Warning);
  EXPECT_EQ(ui.messages[0].text, "선택하세요.");
  EXPECT_EQ(ui.messages[1].caption, "지번주소");
}

// The handler runs when an open form becomes closed, so the second Close in a row is silent.
// ResetClosed reopens the form without calling it.
TEST(FormClose, ClosesOnceAndCanBeShownAgain) {
  Form form;
  int calls = 0;
  form.SetCloseHandler([&] { ++calls; });
  EXPECT_FALSE(form.Closed());
  form.Close();
  form.Close();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(calls, 1);
  form.ResetClosed();
  EXPECT_FALSE(form.Closed());
  form.Close();
  EXPECT_EQ(calls, 2);
  // A null handler is allowed, and closing still marks the form as closed.
  form.SetCloseHandler(nullptr);
  form.ResetClosed();
  form.Close();
  EXPECT_TRUE(form.Closed());
}

TEST(FakeUiScript, ModalDialogsAreWorkedAndClosed) {
  test::FakeUi ui;
  Form dialog;
  bool saw_open = false;
  ui.on_modal = [&](Form& shown) {
    saw_open = !shown.Closed();
    shown.Close();
  };
  dialog.Close();  // a dialog closed before is shown open again
  ui.ShowModal(dialog);
  EXPECT_TRUE(saw_open);
  EXPECT_TRUE(dialog.Closed());

  // Without a callback the dialog still ends up closed, so code that waits for it can go on.
  ui.on_modal = nullptr;
  ui.ShowModal(dialog);
  EXPECT_TRUE(dialog.Closed());
  EXPECT_EQ(ui.modal_count, 2);
}

TEST(FakeUiScript, RecordsPanelSaveDialogAndCustomAnswers) {
  test::FakeUi ui;
  ui.ShowLoadingPanel();
  EXPECT_TRUE(ui.LoadingPanelVisible());
  ui.HideLoadingPanel();
  EXPECT_FALSE(ui.LoadingPanelVisible());
  // Without a save_path the dialog counts as cancelled, yet the proposed path is recorded, hence
  // two entries below.
  EXPECT_EQ(ui.SaveFileDialog("/tmp/a.csv"), std::nullopt);
  ui.save_path = "/tmp/b.csv";
  EXPECT_EQ(ui.SaveFileDialog("/tmp/a.csv"), "/tmp/b.csv");
  EXPECT_EQ(ui.proposed_paths, (std::vector<std::string>{"/tmp/a.csv", "/tmp/a.csv"}));
  // The callback chooses the answer from the message itself, here by kind.
  ui.on_message = [](const test::ShownMessage& m) {
    return m.kind == MsgKind::Warning ? MsgButton::Cancel : MsgButton::Ok;
  };
  EXPECT_EQ(ui.MessageBox("", MsgKind::Warning, "w"), MsgButton::Cancel);
  EXPECT_EQ(ui.LastMessage().text, "w");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"w"});
}

}  // namespace
}  // namespace kelvane
