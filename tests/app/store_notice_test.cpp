// What the operator is told about the store by the program itself: at the
// first activation, a table that did not come whole from its files; at the
// end, changes that could not be written to their table file. And no default
// groups are seeded over a group table that did not come whole.
#include "app/store_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/mainf.h"
#include "support/fake_ui.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

class StoreNoticeTest : public ::testing::Test {
 protected:
  StoreNoticeTest() {
    settings_.root = root_.path();
    // No publisher key: the update check ends at once, without a server.
    settings_.update_key.clear();
    // A first orderly run leaves table files and scripts.
    TDMF first(settings_.StoreDir());
    ExecOrFail(first, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '서울')");
    ExecOrFail(first, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '1', '상가')");
  }

  std::filesystem::path StoreFile(const std::string& name) const {
    return settings_.StoreDir() / name;
  }

  TempDir root_;
  Settings settings_;
  FakeUi ui_;
};

TEST_F(StoreNoticeTest, TheFirstActivationTellsOfATableNotOnItsFileBeforeAnythingElse) {
  TableFileHolder holder(StoreFile("JIBUN.bin"));
  TDMF dm(settings_.StoreDir());
  Tmainf main(dm, ui_, settings_);
  main.FormShow();
  main.FormActivate();

  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "기초DB 생성");
  EXPECT_EQ(ui_.messages[0].kind, MsgKind::Warning);
  // The words the operator reads: which table, why its file could not be
  // used, where its rows came from, where this run's changes go, and what to
  // do. Only the side file's time in its name is the run's own.
  ASSERT_EQ(dm.Troubles().size(), 1u);
  const std::string side_file = dm.Troubles()[0].side_file.filename().string();
  EXPECT_EQ(side_file.rfind("JIBUN.bin.unsaved-", 0), 0u) << side_file;
  EXPECT_EQ(ui_.messages[0].text,
            "기초DB 자료를 제대로 열지 못했습니다.\n자료 폴더: " + settings_.StoreDir().string() +
                "\n\n· 지번주소 자료: JIBUN.bin 파일을 다른 프로그램이 사용하고 있어 열 수 "
                "없습니다. 지난번 정상 종료 때 저장한 사본(JIBUN.sql)에서 자료를 불러왔습니다. "
                "이번 실행에서 바꾸는 내용은 이 파일에 저장되지 않고, 바꿀 때마다 " +
                side_file +
                " 파일에 따로 보관합니다.\n\n바꾼 내용은 프로그램을 닫을 때 따로 보관하고 알려 "
                "드립니다. 프로그램을 닫고, 다른 프로그램이 위 폴더의 파일을 쓰고 있지 않은지, "
                "폴더와 파일에 쓸 수 있는지(읽기 전용이 아닌지) 확인한 뒤 다시 시작해 주십시오.");
  // The start goes on to the sign-in.
  EXPECT_TRUE(main.Timer1.enabled);
  // Told once: a second activation says nothing more.
  main.FormActivate();
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(StoreNoticeTest, AWholeStoreTellsNothing) {
  TDMF dm(settings_.StoreDir());
  Tmainf main(dm, ui_, settings_);
  main.FormActivate();
  EXPECT_TRUE(ui_.messages.empty());
  CloseStore(dm, ui_);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(StoreNoticeTest, TheEndTellsWhereTheChangesOfATableKeptInMemoryWent) {
  TableFileHolder holder(StoreFile("JIBUN.bin"));
  TDMF dm(settings_.StoreDir());
  ExecOrFail(dm, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0002', '부산')");
  CloseStore(dm, ui_);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "기초DB 생성");
  EXPECT_EQ(ui_.messages[0].kind, MsgKind::Warning);
  ASSERT_EQ(dm.Unsaved().size(), 1u);
  const std::filesystem::path rescued = dm.Unsaved()[0].rescued;
  EXPECT_EQ(rescued.parent_path(), settings_.StoreDir());
  EXPECT_EQ(rescued.filename().string().rfind("JIBUN.sql.unsaved-", 0), 0u) << rescued;
  EXPECT_EQ(ui_.messages[0].text,
            "이번에 바꾼 기초DB 자료 일부를 자료 파일에 저장하지 못했습니다.\n자료 폴더: " +
                settings_.StoreDir().string() +
                "\n\n· 지번주소 자료: 바꾼 내용을 다음 파일에 따로 보관했습니다.\n  " +
                rescued.string() + "\n\n보관한 파일은 지우지 말고 본사로 문의바랍니다.");
  EXPECT_TRUE(std::filesystem::exists(rescued));
}

TEST_F(StoreNoticeTest, NoDefaultGroupsOverAGroupTableThatDidNotComeWhole) {
  std::filesystem::remove(StoreFile("GROUP.sql"));
  TableFileHolder holder(StoreFile("GROUP.bin"));
  TDMF dm(settings_.StoreDir());
  ASSERT_TRUE(dm.Troubled("GROUP"));
  Tmainf main(dm, ui_, settings_);
  main.LoadGroup1();
  main.SeedDefaultGroups();
  EXPECT_EQ(SelectRows(dm, "SELECT count(*) FROM \"GROUP\""), (Rows{{"0"}}));
  // The end of the run: the group table, unchanged, leaves no script of
  // unsaved changes and nothing to tell.
  CloseStore(dm, ui_);
  EXPECT_TRUE(dm.Unsaved().empty());
  EXPECT_TRUE(ui_.messages.empty()) << ui_.LastMessage().text;
}

}  // namespace
}  // namespace kelvane::test
