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
  EXPECT_EQ(ui_.messages[0].text, StoreTroublesText(dm));
  EXPECT_NE(ui_.messages[0].text.find(settings_.StoreDir().string()), std::string::npos);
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
  EXPECT_NE(ui_.messages[0].text.find(dm.Unsaved()[0].rescued.string()), std::string::npos)
      << ui_.messages[0].text;
  EXPECT_TRUE(std::filesystem::exists(dm.Unsaved()[0].rescued));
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
  EXPECT_TRUE(dm.Unsaved().empty());
}

}  // namespace
}  // namespace kelvane::test
