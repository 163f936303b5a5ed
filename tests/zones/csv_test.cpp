#include "zones/csv.h"

#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "zones_fixture.h"

namespace kelvane::test {
namespace {

namespace dc = jibun_detail_col;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CsvFieldTest, QuotingRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"래미안", "래미안"},
      {"1-2", "1-2"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"one\ntwo", "\"one\x0Btwo\""},
      {"one\r\ntwo\rthree", "\"one\x0Btwo\x0Bthree\""},
      {"a,\"b\"\nc",
       "\"a,\"\"b\"\"\x0B"
       "c\""},
      {" ", " "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(CsvField(text), expected) << text;
}

TEST(CsvFileNameTest, DotCsvIsAppendedUnlessTheNameHoldsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"목록", "목록.csv"},       {"a.CSV", "a.CSV.csv"},
      {"x.csv.txt", "x.csv.txt"}, {"/t/역삼동.csv", "/t/역삼동.csv"},
      {"a.cs", "a.cs.csv"},
  };
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(CsvFileName(chosen), expected);
}

// A zone on screen: a grouped row, an ungrouped row, a comma, a quote, a line
// break, and a character CP949 lacks.
class CsvExportTest : public ZonesTest {
 protected:
  void SetUp() override {
    AddGroup("JUSO", "1", "아파트");
    AddJibunZone("A0003", "역삼동", "1리");
    AddJibunDetail("A0003", "0001", "래미안", "1-1", "1");
    AddJibunDetail("A0003", "0002", "개나리", "2-1", "0");
    AddJibunDetail("A0003", "0003", "가,나", "3", "");
    AddJibunDetail("A0003", "0004", "다\"라\"", "4", "");
    form().LoadGroup1();
    form().LoadJibunMaster();
    form().grd_jibun_masterClickCell(1, 1);
    // A line break and a character CP949 lacks can only come from the screen.
    form().grd_jibun_detail.SetCell(4, dc::kDetailAddress, "윗줄\n아랫줄");
    form().grd_jibun_detail.SetCell(4, dc::kLotNumber, "5\u00A0😀");
    form().grd_jibun_detail.SetCheck(1, CheckState::Ticked);  // ticks are not exported
  }
};

// The zone of the fixture as the file holds it; rows by name: 가,나 / 개나리 /
// 다"라" / 래미안, the last one edited in the fixture.
const std::string kExpectedUtf8 =
    "\"\",그룹코드,그룹명,상세주소,번지,주소코드,상세주소코드\r\n"
    "\"\",\"\",\"\",\"가,나\",3,JUA0003,0003\r\n"
    "\"\",0,\"\",개나리,2-1,JUA0003,0002\r\n"
    "\"\",\"\",\"\",\"다\"\"라\"\"\",4,JUA0003,0004\r\n"
    "\"\",1,아파트,\"윗줄\x0B아랫줄\",5??,JUA0003,0001\r\n";

// The same in the Korean code page, byte by byte: 그룹코드 is B1 D7 B7 EC C4 DA
// B5 E5, 아파트 is BE C6 C6 C4 C6 AE, and so on.
std::string ExpectedCp949() {
  const std::string bytes =
      "\"\",\xB1\xD7\xB7\xEC\xC4\xDA\xB5\xE5,\xB1\xD7\xB7\xEC\xB8\xED,"
      "\xBB\xF3\xBC\xBC\xC1\xD6\xBC\xD2,\xB9\xF8\xC1\xF6,\xC1\xD6\xBC\xD2\xC4\xDA\xB5\xE5,"
      "\xBB\xF3\xBC\xBC\xC1\xD6\xBC\xD2\xC4\xDA\xB5\xE5\r\n"
      "\"\",\"\",\"\",\"\xB0\xA1,\xB3\xAA\",3,JUA0003,0003\r\n"
      "\"\",0,\"\",\xB0\xB3\xB3\xAA\xB8\xAE,2-1,JUA0003,0002\r\n"
      "\"\",\"\",\"\",\"\xB4\xD9\"\"\xB6\xF3\"\"\",4,JUA0003,0004\r\n"
      "\"\",1,\xBE\xC6\xC6\xC4\xC6\xAE,\"\xC0\xAD\xC1\xD9\x0B\xBE\xC6\xB7\xA7\xC1\xD9\",5??,"
      "JUA0003,0001\r\n";
  return bytes;
}

TEST(CsvExpectedBytesTest, TheFixedBytesAreTheTextInTheKoreanCodePage) {
  EXPECT_EQ(Cp949ToUtf8(ExpectedCp949()), kExpectedUtf8);
}

TEST_F(CsvExportTest, WritesTheGridInCp949WithCrLfAndShowsTheMessage) {
  const std::filesystem::path chosen = root() / u8"목록";
  ui().save_path = chosen.string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().proposed_paths.size(), 1u);
  EXPECT_EQ(ui().proposed_paths[0], (root() / u8"역삼동 1리.csv").string());
  const Grid& details = form().grd_jibun_detail;
  ASSERT_EQ(details.Cell(4, dc::kCode), "0001");
  const std::string bytes = ReadFile(root() / u8"목록.csv");
  EXPECT_EQ(bytes, ExpectedCp949());
  EXPECT_EQ(Cp949ToUtf8(bytes), kExpectedUtf8);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // A new file: nothing was asked.
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().LastMessage().caption, "엑셀/문서");
  EXPECT_EQ(ui().LastMessage().text, "변환 작업이 완료 되었습니다.");
  EXPECT_EQ(ui().LastMessage().kind, MsgKind::Information);
}

TEST_F(CsvExportTest, AnExistingFileIsReplacedWholeAfterOneQuestionAboutIt) {
  const std::filesystem::path file = root() / "old.csv";
  std::ofstream(file) << std::string(100000, 'x');
  ui().save_path = file.string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 2u);
  EXPECT_EQ(ui().messages[0].caption, "엑셀/문서");
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Question);
  EXPECT_EQ(ui().messages[0].text, file.string() + " 파일이 이미 있습니다.\n바꾸시겠습니까?");
  EXPECT_EQ(ui().messages[1].text, "변환 작업이 완료 되었습니다.");
  EXPECT_EQ(ReadFile(file), ExpectedCp949());
  EXPECT_FALSE(std::filesystem::exists(root() / "old.csv.kelvane-tmp"));
}

TEST_F(CsvExportTest, CancelOfTheQuestionLeavesTheFileAndShowsNothingMore) {
  const std::filesystem::path file = root() / "old.csv";
  std::ofstream(file) << "keep";
  ui().save_path = file.string();
  ui().answers = {MsgButton::Cancel};
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Question);
  EXPECT_EQ(ReadFile(file), "keep");
  EXPECT_FALSE(std::filesystem::exists(root() / "old.csv.kelvane-tmp"));
}

// The question names the file that is written, not the name chosen.
TEST_F(CsvExportTest, TheQuestionIsAboutTheFileWrittenNotTheNameChosen) {
  // 목록 is written as 목록.csv, which exists: asked about 목록.csv.
  std::ofstream(root() / u8"목록.csv") << "old list";
  ui().save_path = (root() / u8"목록").string();
  ui().answers = {MsgButton::Cancel};
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].text,
            (root() / u8"목록.csv").string() + " 파일이 이미 있습니다.\n바꾸시겠습니까?");
  EXPECT_EQ(ReadFile(root() / u8"목록.csv"), "old list");
  ui().messages.clear();
  form().btn_excel_jibunClick();  // answered OK this time
  EXPECT_EQ(ui().messages.size(), 2u);
  EXPECT_EQ(ReadFile(root() / u8"목록.csv"), ExpectedCp949());

  // a.CSV exists, but a.CSV.csv is written: nothing to ask, a.CSV untouched.
  std::ofstream(root() / "a.CSV") << "other";
  ui().messages.clear();
  ui().save_path = (root() / "a.CSV").string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Information);
  EXPECT_EQ(ReadFile(root() / "a.CSV"), "other");
  EXPECT_EQ(ReadFile(root() / "a.CSV.csv"), ExpectedCp949());

  // Once a.CSV.csv exists, choosing a.CSV asks about a.CSV.csv.
  ui().messages.clear();
  ui().answers = {MsgButton::Cancel};
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].text,
            (root() / "a.CSV.csv").string() + " 파일이 이미 있습니다.\n바꾸시겠습니까?");
}

TEST_F(CsvExportTest, CancelWritesNothingAndShowsNothing) {
  ui().save_path.reset();
  const auto before = std::distance(std::filesystem::directory_iterator(root()), {});
  form().btn_excel_jibunClick();
  EXPECT_EQ(ui().proposed_paths.size(), 1u);
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), {}), before);
}

TEST_F(CsvExportTest, AnEmptyDetailGridOpensNoDialog) {
  form().grd_jibun_masterDblClick();
  form().btn_excel_jibunClick();
  EXPECT_TRUE(ui().proposed_paths.empty());
  EXPECT_TRUE(ui().messages.empty());
}

TEST_F(CsvExportTest, AFailedWriteIsToldLoggedAndLeavesTheOldFile) {
  // A missing folder is not created.
  ui().save_path = (root() / u8"없는폴더" / "a.csv").string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Warning);
  EXPECT_EQ(ui().messages[0].text.rfind("파일을 저장하지 못했습니다.", 0), 0u);
  ui().messages.clear();
  EXPECT_FALSE(std::filesystem::exists(root() / u8"없는폴더"));
  EXPECT_NE(Log().find("ExcelJibun: "), std::string::npos);
  // A target that cannot be replaced (a folder of that name) stays as it was.
  std::filesystem::create_directory(root() / "b.csv");
  std::ofstream(root() / "b.csv" / "inside") << "keep";
  ui().save_path = (root() / "b.csv").string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Warning);
  EXPECT_EQ(ReadFile(root() / "b.csv" / "inside"), "keep");
  EXPECT_FALSE(std::filesystem::exists(root() / "b.csv.kelvane-tmp"));
}

TEST_F(CsvExportTest, AZoneWithoutVillageIsProposedByItsTownAlone) {
  AddJibunZone("A0004", "대치동");
  AddJibunDetail("A0004", "0001", "은마", "1");
  form().LoadJibunMaster();
  form().grd_jibun_masterClickCell(1, 1);  // by town: 대치동 before 역삼동
  ASSERT_EQ(form().grd_jibun_master.Cell(1, jibun_master_col::kDong), "대치동");
  ui().save_path.reset();
  form().btn_excel_jibunClick();
  EXPECT_EQ(ui().proposed_paths.back(), (root() / u8"대치동.csv").string());
}

}  // namespace
}  // namespace kelvane::test
