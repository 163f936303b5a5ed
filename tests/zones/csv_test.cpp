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

TEST_F(CsvExportTest, WritesTheGridInCp949WithCrLfAndShowsTheMessage) {
  const std::filesystem::path chosen = root() / u8"목록";
  ui().save_path = chosen.string();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().proposed_paths.size(), 1u);
  EXPECT_EQ(ui().proposed_paths[0], (root() / u8"역삼동 1리.csv").string());
  const std::string expected_utf8 =
      "\"\",그룹코드,그룹명,상세주소,번지,주소코드,상세주소코드\r\n"
      "\"\",\"\",\"\",\"가,나\",3,JUA0003,0003\r\n"
      "\"\",0,\"\",개나리,2-1,JUA0003,0002\r\n"
      "\"\",\"\",\"\",\"다\"\"라\"\"\",4,JUA0003,0004\r\n"
      "\"\",1,아파트,\"윗줄\x0B아랫줄\",5??,JUA0003,0001\r\n";
  // Rows by name: 가,나 / 개나리 / 다"라" / 래미안, the last one edited above.
  const Grid& details = form().grd_jibun_detail;
  ASSERT_EQ(details.Cell(4, dc::kCode), "0001");
  const std::string bytes = ReadFile(root() / u8"목록.csv");
  EXPECT_EQ(bytes, Utf8ToCp949(expected_utf8));
  EXPECT_EQ(Cp949ToUtf8(bytes), expected_utf8);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ui().LastMessage().caption, "엑셀/문서");
  EXPECT_EQ(ui().LastMessage().text, "변환 작업이 완료 되었습니다.");
  EXPECT_EQ(ui().LastMessage().kind, MsgKind::Information);
}

TEST_F(CsvExportTest, AnExistingFileIsReplacedWhole) {
  const std::filesystem::path file = root() / "old.csv";
  std::ofstream(file) << std::string(100000, 'x');
  ui().save_path = file.string();
  form().btn_excel_jibunClick();
  EXPECT_EQ(ReadFile(file), GridToCsv(form().grd_jibun_detail));
  EXPECT_FALSE(std::filesystem::exists(root() / "old.csv.kelvane-tmp"));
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

TEST_F(CsvExportTest, AFailedWriteIsSilentLoggedAndLeavesTheOldFile) {
  // A missing folder is not created.
  ui().save_path = (root() / u8"없는폴더" / "a.csv").string();
  form().btn_excel_jibunClick();
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_FALSE(std::filesystem::exists(root() / u8"없는폴더"));
  EXPECT_NE(Log().find("ExcelJibun: "), std::string::npos);
  // A target that cannot be replaced (a folder of that name) stays as it was.
  std::filesystem::create_directory(root() / "b.csv");
  std::ofstream(root() / "b.csv" / "inside") << "keep";
  ui().save_path = (root() / "b.csv").string();
  form().btn_excel_jibunClick();
  EXPECT_TRUE(ui().messages.empty());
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
