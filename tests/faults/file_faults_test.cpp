// The program's own file work against every failure of its file layer: the
// CSV export and the settings replace their file whole or not at all and say
// so truly, and a damaged table file moves aside with its journals or not at
// all.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings.h"
#include "faults/fault_fixture.h"
#include "platform/atomic_file.h"
#include "store/files.h"
#include "store/store.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CsvFaultTest : public FaultTest {};

TEST_F(CsvFaultTest, TheExportReplacesTheFileWholeOrLeavesItAndSaysWhich) {
  const std::filesystem::path file = settings().root / "zone.csv";
  const std::string exported = ExportAZone(file);
  ASSERT_FALSE(exported.empty());
  const std::string old = "the operator's own file";

  FileFaults faults;
  const int runs = ForEachFileFailurePoint(
      faults,
      [&] {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        ui().messages.clear();
      },
      [&] { form().btn_excel_jibunClick(); },
      [&](const FileFault& fault, bool) {
        const std::string now = ReadBytes(file);
        ASSERT_TRUE(now == old || now == exported) << "half a file: " << now.size() << " bytes";
        ASSERT_FALSE(ui().messages.empty());
        const ShownMessage& last = ui().LastMessage();
        if (now == exported) {
          EXPECT_EQ(last.text, "변환 작업이 완료 되었습니다.");
        } else {
          EXPECT_EQ(last.kind, MsgKind::Warning);
          EXPECT_NE(last.text.find("저장하지 못했습니다"), std::string::npos);
          if (fault.error == ENOSPC) {
            EXPECT_NE(last.text.find("디스크 공간이 부족하여"), std::string::npos) << last.text;
          }
        }
        EXPECT_FALSE(std::filesystem::exists(Beside(file, ".kelvane-tmp")));
      });
  std::printf("CSV export: %d runs with a fault\n", runs);
}

// The new file is in place once the rename is done: a folder that cannot be
// synced after it does not make the replacement "not saved" (the reader, the
// next start and the operator all see the new file); it goes to Info.log.
TEST_F(CsvFaultTest, AnExportInPlaceWhoseFolderCannotBeSyncedIsDoneAndLogged) {
  const std::filesystem::path file = settings().root / "zone.csv";
  const std::string exported = ExportAZone(file);
  ASSERT_FALSE(exported.empty());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "the operator's own file";

  FileFaults faults;
  faults.Arm({FileCall::kSyncFolder, 1, EIO, true});
  form().btn_excel_jibunClick();
  faults.Disarm();
  ASSERT_TRUE(faults.Fired());
  EXPECT_EQ(ReadBytes(file), exported) << "the new file is not in place";
  ASSERT_FALSE(ui().messages.empty());
  EXPECT_EQ(ui().LastMessage().text, "변환 작업이 완료 되었습니다.");
  EXPECT_EQ(ui().LastMessage().text.find("저장하지 못했습니다"), std::string::npos);
  EXPECT_NE(
      ReadBytes(dm().LogPath()).find("zone.csv is replaced, but its folder could not be synced"),
      std::string::npos);
}

TEST(FolderSyncFaultTest, AReplacementInPlaceWhoseFolderCannotBeSyncedIsDone) {
  TempDir dir;
  const std::filesystem::path ini = dir.path() / "kelvane.ini";
  std::ofstream(ini, std::ios::binary) << "[SETUP]\r\nUSER_ID=demo\r\n";
  FileFaults faults;
  faults.Arm({FileCall::kSyncFolder, 1, EIO, true});
  EXPECT_TRUE(IniFile(ini).Write("SETUP", "USER_ID", "shop7"));
  EXPECT_EQ(ReadBytes(ini), "[SETUP]\r\nUSER_ID=shop7\r\n");

  const std::filesystem::path file = dir.path() / "plain.txt";
  AtomicFileWriter writer(file);
  ASSERT_TRUE(writer.Write("new bytes"));
  EXPECT_TRUE(writer.Commit()) << writer.Error();
  EXPECT_TRUE(writer.Error().empty());
  EXPECT_FALSE(writer.FolderUnsynced().empty());
  EXPECT_EQ(ReadBytes(file), "new bytes");
  EXPECT_EQ(faults.Calls(FileCall::kSyncFolder), 2);
}

// Switching the table files to rollback journals (a transaction over several
// tables) deletes their "-wal"s, which a power cut could bring back over what
// the journals then commit: the switch syncs the folder after the deletion.
// A folder that cannot be synced is logged, and the transaction goes on.
TEST(JournalSwitchTest, TheDeletedWalIsSyncedAwayBeforeATransactionOverSeveralTables) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "store";
  TDMF dm(folder);
  ExecOrFail(dm, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '역삼동')");
  const std::filesystem::path wal = folder / "JIBUN.bin-wal";
  ASSERT_TRUE(std::filesystem::exists(wal));

  int synced_without_wal = 0;
  int fail_with = 0;
  SetFileFaultHook([&](FileCall call, const std::filesystem::path& file) {
    std::error_code ec;
    if (call != FileCall::kSyncFolder || !std::filesystem::equivalent(file, folder, ec)) return 0;
    if (!std::filesystem::exists(wal)) ++synced_without_wal;
    return fail_with;
  });
  for (const int error : {0, EIO}) {
    SCOPED_TRACE(error == 0 ? "the folder syncs" : "the folder cannot be synced");
    synced_without_wal = 0;
    fail_with = error;
    TDMF::Transaction transaction(dm, TDMF::Span::kSeveralTables);
    EXPECT_EQ(synced_without_wal, 1) << "the -wal's deletion was not synced";
    const std::string code = error == 0 ? "1" : "2";
    ExecOrFail(
        dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '" + code + "', '아파트')");
    EXPECT_TRUE(transaction.Commit());
  }
  SetFileFaultHook(nullptr);
  EXPECT_EQ(SelectRows(dm, "SELECT CODE FROM \"GROUP\" ORDER BY CODE"), (Rows{{"1"}, {"2"}}));
  EXPECT_NE(ReadBytes(dm.LogPath()).find("could not be synced after their -wal files"),
            std::string::npos);
}

TEST(SettingsFaultTest, ASavedSettingIsThereWholeOrTheOldFileIsAndTheResultSaysWhich) {
  TempDir dir;
  const std::filesystem::path ini = dir.path() / "kelvane.ini";
  const std::string old = "[SETUP]\r\nUSER_ID=demo\r\nSAVE_ID=1\r\n";
  FileFaults faults;
  std::string saved;
  const int runs = ForEachFileFailurePoint(
      faults, [&] { std::ofstream(ini, std::ios::binary | std::ios::trunc) << old; },
      [&] { saved = IniFile(ini).Write("SETUP", "USER_ID", "shop7") ? "yes" : "no"; },
      [&](const FileFault&, bool) {
        const std::string now = ReadBytes(ini);
        const bool changed = now != old;
        if (changed) {
          EXPECT_EQ(now, "[SETUP]\r\nUSER_ID=shop7\r\nSAVE_ID=1\r\n");
        }
        EXPECT_EQ(saved, changed ? "yes" : "no") << "the result says what is on disk";
        EXPECT_FALSE(std::filesystem::exists(Beside(ini, ".tmp")));
      });
  std::printf("settings save: %d runs with a fault\n", runs);
}

// A damaged table file goes aside with its journal, or stays with it: a
// journal moved without its file (or left behind for a new file of the name)
// loses or misplaces the rows it holds.
TEST(MoveAsideFaultTest, AFileAndItsJournalsMoveTogetherOrNotAtAll) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "JIBUN.bin";
  const std::vector<std::string> suffixes = {"", "-journal", "-wal", "-shm"};
  FileFaults faults;
  std::filesystem::path moved;
  const int runs = ForEachFileFailurePoint(
      faults,
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
          std::filesystem::remove(entry.path());
        }
        for (const std::string& suffix : suffixes) {
          std::ofstream(Beside(file, suffix), std::ios::binary) << "bytes of " << suffix;
        }
      },
      [&] { moved = MoveAside(file, "damaged"); },
      [&](const FileFault& fault, bool) {
        // Every file's bytes are whole in exactly one place; when the file is
        // reported moved, all of them moved with it, and when it is not, all
        // stayed (unless the disk refuses to move them back, too).
        for (const std::string& suffix : suffixes) {
          int copies = 0;
          for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (ReadBytes(entry.path()) == "bytes of " + suffix) ++copies;
          }
          EXPECT_EQ(copies, 1) << "the bytes of JIBUN.bin" << suffix;
          if (!moved.empty()) {
            EXPECT_EQ(ReadBytes(Beside(moved, suffix)), "bytes of " + suffix);
          } else if (!fault.persistent) {
            EXPECT_EQ(ReadBytes(Beside(file, suffix)), "bytes of " + suffix);
          }
        }
      });
  std::printf("moving aside: %d runs with a fault\n", runs);
}

}  // namespace
}  // namespace kelvane::test
