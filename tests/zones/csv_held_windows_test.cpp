// The export over a CSV that the operator still has open in Excel: Excel
// keeps the file open, sharing only its reading, for as long as it shows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "zones_fixture.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CsvHeldTest : public ZonesTest {
 protected:
  void SetUp() override {
    AddJibunZone("A0001", "역삼동");
    AddJibunDetail("A0001", "0001", "래미안", "1-1", "0");
    form().LoadJibunMaster();
    form().grd_jibun_masterClickCell(1, 1);
  }
};

TEST_F(CsvHeldTest, AFileOpenInExcelIsToldAsSuchAndKeptWhole) {
  const std::filesystem::path file = root() / u8"역삼동.csv";
  const std::string shown = "the rows Excel shows";
  std::ofstream(file, std::ios::binary) << shown;
  HANDLE excel = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(excel, INVALID_HANDLE_VALUE);
  ui().save_path = file.string();
  form().btn_excel_jibunClick();  // asked to replace it: OK
  ::CloseHandle(excel);

  ASSERT_EQ(ui().messages.size(), 2u);
  const ShownMessage& told = ui().messages[1];
  EXPECT_EQ(told.caption, "엑셀/문서");
  EXPECT_EQ(told.kind, MsgKind::Warning);
  EXPECT_EQ(told.text, "파일이 다른 프로그램(엑셀 등)에서 열려 있어 저장하지 못했습니다.\n" +
                           file.string() +
                           "\n그 프로그램에서 파일을 닫은 뒤 다시 변환해 주십시오.");
  EXPECT_EQ(ReadBytes(file), shown);
  EXPECT_FALSE(std::filesystem::exists(root() / u8"역삼동.csv.kelvane-tmp"));
  EXPECT_NE(Log().find("ExcelJibun: "), std::string::npos);

  // Closed in Excel, the same export goes through.
  ui().messages.clear();
  form().btn_excel_jibunClick();
  ASSERT_EQ(ui().messages.size(), 2u);
  EXPECT_EQ(ui().messages[1].text, "변환 작업이 완료 되었습니다.");
  EXPECT_NE(ReadBytes(file), shown);
}

}  // namespace
}  // namespace kelvane::test
