// The program's own files against a power cut at each of their syncs: the
// settings, the record of a failed update, the CSV export, the scripts of the
// orderly end, a table file rebuilt from its script and a kept copy are each
// wholly the old file or wholly the new one after the cut (a copy whole or
// absent), and the new one whenever the writer had said it was done before
// the power went.

#include "support/file_crash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "common/settings.h"
#include "faults/fault_fixture.h"
#include "store/store.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "update/update_failure.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of one kind in a folder, by name, with their bytes.
std::map<std::string, std::string> FilesEndingIn(const std::filesystem::path& folder,
                                                 const std::string& ending) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > ending.size() && name.ends_with(ending)) {
      files[name] = ReadBytes(entry.path());
    }
  }
  return files;
}

// The small files replaced whole: each case writes its file once, over the
// old one.
struct SmallFileCase {
  const char* name;
  const char* file;
  std::string old_bytes;
  std::string new_bytes;
  bool (*write)(const std::filesystem::path& folder);
};

const SmallFileCase kSmallFiles[] = {
    {"settings", "kelvane.ini", "[SETUP]\r\nUSER_ID=demo\r\nSAVE_ID=1\r\n",
     "[SETUP]\r\nUSER_ID=shop7\r\nSAVE_ID=1\r\n",
     [](const std::filesystem::path& folder) {
       return IniFile(folder / "kelvane.ini").Write("SETUP", "USER_ID", "shop7");
     }},
    {"failed update record", ".kelvane-update-failed", "1.0.1\nnot told\npassing\n",
     "1.0.2\ntold\nnever again\n",
     [](const std::filesystem::path& folder) {
       return WriteFailedUpdate(folder, {"1.0.2", true, false});
     }},
};

TEST(SmallFileCrashTest, EachIsTheOldOrTheNewFileAfterAPowerCutAndTheNewOneOnceSaved) {
  for (const SmallFileCase& c : kSmallFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir.path() / c.file;
    FileCrash crash;
    bool saved = false;
    const int runs = ForEachPowerCut(
        crash, [&] { WriteBytes(file, c.old_bytes); }, [&] { saved = c.write(dir.path()); }, [] {},
        [&](bool cut) {
          const std::string now = ReadBytes(file);
          EXPECT_TRUE(now == c.old_bytes || now == c.new_bytes) << "half a file: " << now;
          if (saved && !cut) {
            EXPECT_EQ(now, c.new_bytes) << "told saved, then lost";
          }
        });
    // The file's sync and its folder's, and the run past both.
    EXPECT_GE(runs, 3);
    std::printf("%s: %d power cuts\n", c.name, runs);
  }
}

class CsvCrashTest : public FaultTest {};

TEST_F(CsvCrashTest, AnExportIsTheOldOrTheNewFileAfterAPowerCutAndTheNewOneOnceDone) {
  const std::filesystem::path file = settings().root / "zone.csv";
  const std::string exported = ExportAZone(file);
  ASSERT_FALSE(exported.empty());
  const std::string old = "the operator's own file";

  FileCrash crash;
  const int runs = ForEachPowerCut(
      crash,
      [&] {
        WriteBytes(file, old);
        ui().messages.clear();
      },
      [&] { form().btn_excel_jibunClick(); }, [] {},
      [&](bool cut) {
        const std::string now = ReadBytes(file);
        EXPECT_TRUE(now == old || now == exported) << "half a file: " << now.size() << " bytes";
        ASSERT_FALSE(ui().messages.empty());
        const bool told_done = ui().LastMessage().text == "변환 작업이 완료 되었습니다.";
        if (!cut) {
          EXPECT_TRUE(told_done) << ui().LastMessage().text;
          EXPECT_EQ(now, exported) << "told done, then lost";
        }
      });
  EXPECT_GE(runs, 3);
  std::printf("CSV export: %d power cuts\n", runs);
}

// A store of three tables with rows, in a folder of its own.
class StoreCrashTest : public ::testing::Test {
 protected:
  StoreCrashTest() {
    TDMF dm(folder());
    ExecOrFail(dm,
               "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO) VALUES ('JUSO', 'A0001', '역삼동', "
               "'서울특별시'), ('JUA0001', '0001', '래미안', NULL)");
    ExecOrFail(dm, "INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0001', '기장읍')");
    ExecOrFail(dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
  }

  std::filesystem::path folder() const { return dir_.path() / "store"; }

  static Rows Tables(TDMF& dm) {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      Rows rows = SelectRows(
          dm, std::string("SELECT '") + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE");
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  TempDir dir_;
};

// The orderly end writes a script per table: after a power cut during it,
// each is its old or its new self, all are new once the end said so, and the
// next start finds every row.
TEST_F(StoreCrashTest, TheScriptsOfTheEndAreOldOrNewAfterAPowerCutAndNewOnceSaid) {
  const auto change = [](TDMF& dm, const char* bigo) {
    ExecOrFail(dm, std::string("UPDATE JIBUN SET BIGO = '") + bigo + "' WHERE CODE = 'A0001'");
    ExecOrFail(dm, std::string("UPDATE ROAD SET BIGO = '") + bigo + "' WHERE CODE = 'A0001'");
  };
  const auto old_scripts = FilesEndingIn(folder(), ".sql");
  Rows rows;
  {
    TDMF changed(folder());
    change(changed, "새 이름");
    rows = Tables(changed);
  }
  const auto new_scripts = FilesEndingIn(folder(), ".sql");
  ASSERT_NE(old_scripts, new_scripts);

  FileCrash crash;
  std::unique_ptr<TDMF> dm;
  bool saved = false;
  const int runs = ForEachPowerCut(
      crash,
      [&] {
        {
          TDMF earlier(folder());
          change(earlier, "역삼동");
        }
        for (const auto& [name, bytes] : old_scripts) WriteBytes(folder() / name, bytes);
        dm = std::make_unique<TDMF>(folder());
        change(*dm, "새 이름");
      },
      [&] { saved = dm->SaveTables(); }, [&] { dm.reset(); },
      [&](bool cut) {
        const auto now = FilesEndingIn(folder(), ".sql");
        for (const auto& [name, bytes] : new_scripts) {
          SCOPED_TRACE(name);
          ASSERT_TRUE(now.count(name)) << "the script is gone";
          EXPECT_TRUE(now.at(name) == bytes || now.at(name) == old_scripts.at(name))
              << "half a script";
          if (saved && !cut) {
            EXPECT_EQ(now.at(name), bytes) << "told saved, then lost";
          }
        }
        TDMF again(folder());
        EXPECT_EQ(Tables(again), rows) << "rows lost";
      });
  // Two syncs per script, over three tables.
  EXPECT_GE(runs, 7);
  std::printf("scripts of the end: %d power cuts\n", runs);
}

// A table file that is gone is rebuilt from its script at the start and
// renamed into place: a power cut at any of the start's syncs leaves the
// script as it was, and the next start finds the script's rows.
TEST_F(StoreCrashTest, ATableFileRebuiltFromItsScriptSurvivesAPowerCutAtEachSync) {
  Rows rows;
  {
    TDMF dm(folder());
    rows = Tables(dm);
  }
  const std::filesystem::path script = folder() / "JIBUN.sql";
  const std::string old_script = ReadBytes(script);
  FileCrash crash;
  std::unique_ptr<TDMF> dm;
  const int runs = ForEachPowerCut(
      crash,
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
          const std::string name = entry.path().filename().string();
          if (name.rfind("JIBUN.", 0) == 0 && name != "JIBUN.sql") std::filesystem::remove(entry);
        }
      },
      [&] { dm = std::make_unique<TDMF>(folder()); }, [&] { dm.reset(); },
      [&](bool cut) {
        EXPECT_EQ(ReadBytes(script), old_script) << "the script was written over";
        TDMF again(folder());
        EXPECT_EQ(Tables(again), rows) << "rows lost";
        EXPECT_TRUE(again.Troubles().empty());
        if (!cut) {
          EXPECT_TRUE(again.IsPersistent("JIBUN"));
        }
      });
  // The rename's folder sync and the start's own.
  EXPECT_GE(runs, 3);
  std::printf("rebuild from the script: %d power cuts\n", runs);
}

// A copy kept before a fetch or a restore: after a power cut each copy the
// folder lists reads back whole (its hash matches), and the new one is there
// once it was said made.
TEST_F(StoreCrashTest, AKeptCopyIsWholeOrAbsentAfterAPowerCutAndThereOnceMade) {
  TDMF dm(folder());
  const std::filesystem::path copies = CopiesFolder(folder());
  FileCrash crash;
  CopyResult result;
  const int runs = ForEachPowerCut(
      crash,
      [&] {
        std::error_code ec;
        std::filesystem::remove_all(copies, ec);
      },
      [&] { result = MakeKeptCopy(dm, kJibunCopy, std::time_t{1767225600}); }, [] {},
      [&](bool cut) {
        const std::vector<KeptCopy> listed = ListKeptCopies(folder());
        for (const KeptCopy& copy : listed) {
          const CheckedCopy checked = ReadKeptCopy(copy);
          EXPECT_TRUE(checked.rows) << PathToUtf8(copy.file) << ": " << checked.error;
        }
        if (result.made && !cut) {
          ASSERT_EQ(listed.size(), 1u) << "told made, then lost";
          EXPECT_EQ(listed[0].file, result.file);
        }
      });
  EXPECT_GE(runs, 3);
  std::printf("kept copy: %d power cuts\n", runs);
}

}  // namespace
}  // namespace kelvane::test
