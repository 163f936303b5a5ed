// A table is never shown empty while its data is on disk. When a table file
// cannot be used this run and cannot be replaced (another program holds it,
// it is damaged and cannot be moved aside, the folder takes no new file), the
// table comes from its script and lives in memory; the store lists it for
// the operator, and the changes made to it are written to a script of their
// own at the end instead of being dropped without a word.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "app/store_notice.h"
#include "store/store.h"
#include "store_fixture.h"
#include "support/killed_child.h"
#include "support/store_probe.h"

namespace kelvane::test {
namespace {

using Trouble = TDMF::TableTrouble;

class UnkeptTableTest : public StoreTest {
 protected:
  // Two JIBUN rows, one GROUP row, after an orderly end: table files and
  // scripts agree.
  void SaveSample() {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 강남구"));
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0001", "O'Neil 빌딩"));
    Query query(store);
    ASSERT_TRUE(store.ExecQuery(query, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)",
                                "Group: ", {"JUSO", "1", "아파트"}));
  }
  static Rows SampleJibun() {
    return {{"JUA0001", "0001", "O'Neil 빌딩"}, {"JUSO", "A0001", "서울특별시 강남구"}};
  }
  static Rows Jibun(TDMF& store) {
    return ReadRows(store, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE");
  }
  std::filesystem::path File(const std::string& name) const { return Folder() / name; }

  // The JIBUN rows that a script file rebuilds on its own, as a store whose
  // only JIBUN file it is.
  Rows JibunFromScript(const std::filesystem::path& script) {
    TempDir scratch;
    std::filesystem::create_directories(scratch.path() / "ROAD");
    std::filesystem::copy_file(script, scratch.path() / "ROAD" / "JIBUN.sql");
    TDMF other(scratch.path() / "ROAD");
    EXPECT_TRUE(other.IsPersistent("JIBUN"));
    return Jibun(other);
  }

  static const Trouble* TroubleOf(const TDMF& store, const std::string& table) {
    for (const Trouble& trouble : store.Troubles()) {
      if (trouble.table == table) return &trouble;
    }
    return nullptr;
  }

  std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    return files;
  }
};

TEST_F(UnkeptTableTest, TableFileHeldByAnotherProgramIsReadFromItsScript) {
  SaveSample();
  const std::string bin_before = ReadBytes(File("JIBUN.bin"));
  const std::string sql_before = ReadBytes(File("JIBUN.sql"));
  TableFileHolder holder(File("JIBUN.bin"));
  {
    TDMF store(Folder());
    // Not empty: the rows of the script, in memory for this run.
    EXPECT_EQ(Jibun(store), SampleJibun());
    EXPECT_FALSE(store.IsPersistent("JIBUN"));
    EXPECT_TRUE(store.IsPersistent("ROAD"));
    EXPECT_TRUE(store.IsPersistent("GROUP"));
    ASSERT_EQ(store.Troubles().size(), 1u);
    const Trouble& trouble = store.Troubles()[0];
    EXPECT_EQ(trouble.table, "JIBUN");
    EXPECT_EQ(trouble.problem, Trouble::FileProblem::kBusy);
    EXPECT_EQ(trouble.source, Trouble::Source::kScript);
    EXPECT_FALSE(trouble.kept);
    EXPECT_TRUE(store.Troubled("JIBUN"));
    EXPECT_FALSE(store.Troubled("GROUP"));

    // What the operator reads at the start: the table, what is wrong, the
    // folder, where the rows came from, that changes are not kept.
    const std::string told = StoreTroublesText(store);
    EXPECT_NE(told.find("지번주소 자료"), std::string::npos) << told;
    EXPECT_NE(told.find("JIBUN.bin 파일을 다른 프로그램이 사용하고 있어"), std::string::npos)
        << told;
    EXPECT_NE(told.find(Folder().string()), std::string::npos) << told;
    EXPECT_NE(told.find("사본(JIBUN.sql)에서 자료를 불러왔습니다"), std::string::npos) << told;
    EXPECT_NE(told.find("이 파일에 저장되지 않"), std::string::npos) << told;
    // The changes of the run are written through to a side file beside it.
    ASSERT_FALSE(trouble.side_file.empty());
    EXPECT_EQ(trouble.side_file.parent_path(), Folder());
    EXPECT_TRUE(std::filesystem::exists(trouble.side_file));
    EXPECT_NE(told.find(trouble.side_file.filename().string() + " 파일에 따로 보관합니다"),
              std::string::npos)
        << told;

    // A change of this run is not dropped: it goes to a script of its own.
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0002", "바뀐 구역"));
    EXPECT_FALSE(store.SaveTables());
    ASSERT_EQ(store.Unsaved().size(), 1u);
    const TDMF::UnsavedTable& unsaved = store.Unsaved()[0];
    EXPECT_EQ(unsaved.table, "JIBUN");
    ASSERT_FALSE(unsaved.rescued.empty());
    EXPECT_EQ(unsaved.rescued.parent_path(), Folder());
    EXPECT_EQ(unsaved.rescued.filename().string().rfind("JIBUN.sql.unsaved-", 0), 0u);
    Rows expected = SampleJibun();
    expected.push_back({"JUSO", "A0002", "바뀐 구역"});
    EXPECT_EQ(JibunFromScript(unsaved.rescued), expected);
    const std::string end = UnsavedChangesText(store);
    EXPECT_NE(end.find(unsaved.rescued.string()), std::string::npos) << end;
    EXPECT_NE(end.find("지번주소 자료"), std::string::npos) << end;

    // Saved again without a further change: nothing new to keep.
    EXPECT_FALSE(store.SaveTables());
    EXPECT_TRUE(store.Unsaved().empty());
    EXPECT_EQ(FilesStartingWith(Folder(), "JIBUN.sql.unsaved-").size(), 1u);
  }
  // The held file and its script are as they were: nothing was moved aside
  // or written over.
  EXPECT_EQ(ReadBytes(File("JIBUN.bin")), bin_before);
  EXPECT_EQ(ReadBytes(File("JIBUN.sql")), sql_before);
  EXPECT_TRUE(FilesStartingWith(Folder(), "JIBUN.bin.").empty());
}

TEST_F(UnkeptTableTest, AnUnchangedTableKeptInMemoryLeavesNothingBehind) {
  SaveSample();
  TableFileHolder holder(File("GROUP.bin"));
  TDMF store(Folder());
  EXPECT_EQ(ReadRows(store, "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
  EXPECT_FALSE(store.IsPersistent("GROUP"));
  EXPECT_FALSE(store.SaveTables());
  EXPECT_TRUE(store.Unsaved().empty());
  EXPECT_EQ(UnsavedChangesText(store), "");
  EXPECT_TRUE(FilesStartingWith(Folder(), "GROUP.sql.unsaved-").empty());
}

TEST_F(UnkeptTableTest, HeldTableFileWithoutAScriptStartsEmptyAndSaysSo) {
  SaveSample();
  std::filesystem::remove(File("JIBUN.sql"));
  TableFileHolder holder(File("JIBUN.bin"));
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), Rows{});
  const Trouble* trouble = TroubleOf(store, "JIBUN");
  ASSERT_NE(trouble, nullptr);
  EXPECT_EQ(trouble->source, Trouble::Source::kNone);
  EXPECT_FALSE(trouble->script_present);
  EXPECT_NE(StoreTroublesText(store).find("사본(JIBUN.sql)도 없어 빈 목록으로 시작합니다"),
            std::string::npos)
      << StoreTroublesText(store);
}

TEST_F(UnkeptTableTest, NeitherFileUsableStartsEmptyOnANewFileAndSaysSo) {
  SaveSample();
  WriteBytes(File("JIBUN.bin"), std::string(4096, 'x'));
  WriteBytes(File("JIBUN.sql"), "CREATE TABLE nonsense (" + std::string(200, 'y'));
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), Rows{});
  // A new table file: this run's changes are kept.
  EXPECT_TRUE(store.IsPersistent("JIBUN"));
  const Trouble* trouble = TroubleOf(store, "JIBUN");
  ASSERT_NE(trouble, nullptr);
  EXPECT_EQ(trouble->problem, Trouble::FileProblem::kDamaged);
  EXPECT_TRUE(trouble->kept);
  EXPECT_EQ(trouble->source, Trouble::Source::kNone);
  ASSERT_FALSE(trouble->moved_aside.empty());
  ASSERT_FALSE(trouble->script_moved_aside.empty());
  EXPECT_EQ(ReadBytes(trouble->moved_aside), std::string(4096, 'x'));
  const std::string told = StoreTroublesText(store);
  EXPECT_NE(told.find(trouble->moved_aside.filename().string()), std::string::npos) << told;
  EXPECT_NE(told.find(trouble->script_moved_aside.filename().string()), std::string::npos) << told;
  EXPECT_EQ(told.find("저장되지 않습니다"), std::string::npos) << told;
  // The other tables came whole: only JIBUN is told.
  EXPECT_EQ(store.Troubles().size(), 1u);
}

TEST_F(UnkeptTableTest, AFirstStartTellsNothing) {
  TDMF first(Folder());
  EXPECT_TRUE(first.Troubles().empty());
  EXPECT_EQ(StoreTroublesText(first), "");
}

// The table comes back from the script of the last orderly end; what was
// saved after it is only in the file set aside, so the operator is told
// which file that is.
TEST_F(UnkeptTableTest, ADamagedFileRebuiltFromItsScriptIsTold) {
  SaveSample();
  WriteBytes(File("JIBUN.bin"), std::string(4096, 'x'));
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), SampleJibun());
  ASSERT_EQ(store.Troubles().size(), 1u);
  const Trouble& trouble = store.Troubles()[0];
  EXPECT_EQ(trouble.source, Trouble::Source::kScript);
  EXPECT_TRUE(trouble.kept);
  ASSERT_FALSE(trouble.moved_aside.empty());
  EXPECT_EQ(StoreTroublesText(store),
            "기초DB 자료를 제대로 열지 못했습니다.\n자료 폴더: " + Folder().string() +
                "\n\n· 지번주소 자료: JIBUN.bin 파일이 손상되었거나 이 프로그램이 만든 파일이 "
                "아니어서 " +
                trouble.moved_aside.filename().string() +
                " 이름으로 옮겨 두었습니다. 지난번 정상 종료 때 저장한 사본(JIBUN.sql)에서 "
                "자료를 불러왔습니다. 그 뒤에 바꾼 내용은 옮겨 둔 파일에만 남아 있을 수 "
                "있습니다.\n\n옮겨 둔 파일은 지우지 말고 본사로 문의바랍니다.");
}

// A store folder in which nothing can be written (its files may only be
// read): every table file can be neither opened for the store's journal nor
// moved aside nor made. The tables come from their scripts; a change is
// written to a script of its own in the root folder.
TEST_F(UnkeptTableTest, ReadOnlyStoreFolderReadsEveryTableFromItsScript) {
  SaveSample();
  // A damaged table file, which cannot be moved aside either.
  WriteBytes(File("ROAD.bin"), std::string(4096, 'x'));
  const std::filesystem::path root = Folder().parent_path();
  const auto before = FolderBytes(Folder());
  namespace fs = std::filesystem;
  // Everyone may pass through the temporary folders and write in the root
  // folder; the store folder and its files may only be read.
  fs::permissions(temp_.path(), fs::perms(0755));
  fs::permissions(root, fs::perms(0777));
  for (const auto& entry : fs::directory_iterator(Folder())) {
    fs::permissions(entry.path(), fs::perms(0444));
  }
  fs::permissions(Folder(), fs::perms(0555));

  const ChildRun run = RunInChild(
      [&](const ChildMarks&) {
        // root is not bound by permissions: the store runs as nobody then.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        TDMF store(Folder());
        if (Jibun(store) != SampleJibun()) return 11;
        if (ReadRows(store, "SELECT NAME FROM \"GROUP\"") != Rows{{"아파트"}}) return 12;
        if (store.Troubles().size() != 3) return 13;
        for (const Trouble& trouble : store.Troubles()) {
          if (trouble.kept || trouble.folder_writable) return 14;
          if (trouble.source == Trouble::Source::kNone) return 15;
        }
        const std::string told = StoreTroublesText(store);
        if (told.find("폴더에 쓸 수 없어") == std::string::npos) return 16;
        if (told.find(Folder().string()) == std::string::npos) return 17;
        if (!Insert(store, "JIBUN", "JUSO", "A0002", "바뀐 구역")) return 18;
        store.SaveTables();
        if (store.Unsaved().size() != 1) return 19;
        if (store.Unsaved()[0].rescued.parent_path() != root) return 20;
        return 0;
      },
      std::nullopt);

  fs::permissions(Folder(), fs::perms(0755));
  EXPECT_EQ(run.exit_code, 0) << run.Describe();
  // Nothing in the store folder changed.
  EXPECT_EQ(FolderBytes(Folder()), before);
  std::vector<std::string> rescued = FilesStartingWith(root, "JIBUN.sql.unsaved-");
  ASSERT_EQ(rescued.size(), 1u);
  Rows expected = SampleJibun();
  expected.push_back({"JUSO", "A0002", "바뀐 구역"});
  EXPECT_EQ(JibunFromScript(root / rescued[0]), expected);
}

// A table file that may only be read, in a folder that takes new files:
// SQLite would open it read-only and refuse every change. Its rows come
// from the file itself; a change goes to a script of its own beside it.
TEST_F(UnkeptTableTest, ReadOnlyTableFileGivesItsRowsAndItsChangesAreKeptBeside) {
  SaveSample();
  // Newer than the script: a row that only the table file holds (the script
  // of the end of that run is put back as it was before it).
  const std::string old_script = ReadBytes(File("JIBUN.sql"));
  {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0003", "파일에만 있는 구역"));
  }
  WriteBytes(File("JIBUN.sql"), old_script);
  Rows in_file = SampleJibun();
  in_file.push_back({"JUSO", "A0003", "파일에만 있는 구역"});
  const std::string bin_before = ReadBytes(File("JIBUN.bin"));
  namespace fs = std::filesystem;
  fs::permissions(temp_.path(), fs::perms(0755));
  fs::permissions(Folder().parent_path(), fs::perms(0755));
  fs::permissions(Folder(), fs::perms(0777));
  for (const auto& entry : fs::directory_iterator(Folder())) {
    fs::permissions(entry.path(), fs::perms(0666));
  }
  fs::permissions(File("JIBUN.bin"), fs::perms(0444));

  const ChildRun run = RunInChild(
      [&](const ChildMarks&) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        TDMF store(Folder());
        if (Jibun(store) != in_file) return 11;
        if (store.IsPersistent("JIBUN") || !store.IsPersistent("ROAD")) return 12;
        const Trouble* trouble = TroubleOf(store, "JIBUN");
        if (trouble == nullptr || store.Troubles().size() != 1) return 13;
        if (trouble->problem != Trouble::FileProblem::kReadOnly ||
            trouble->source != Trouble::Source::kFile || trouble->kept) {
          return 14;
        }
        const std::string told = StoreTroublesText(store);
        if (told.find("JIBUN.bin 파일은 읽을 수만 있고") == std::string::npos) return 15;
        if (told.find("파일의 자료를 불러왔습니다") == std::string::npos) return 16;
        if (!Insert(store, "JIBUN", "JUSO", "A0002", "바뀐 구역")) return 17;
        store.SaveTables();
        if (store.Unsaved().size() != 1) return 18;
        if (store.Unsaved()[0].rescued.parent_path() != Folder()) return 19;
        return 0;
      },
      std::nullopt);

  fs::permissions(File("JIBUN.bin"), fs::perms(0644));
  EXPECT_EQ(run.exit_code, 0) << run.Describe();
  EXPECT_EQ(ReadBytes(File("JIBUN.bin")), bin_before);
  std::vector<std::string> rescued = FilesStartingWith(Folder(), "JIBUN.sql.unsaved-");
  ASSERT_EQ(rescued.size(), 1u);
  Rows expected = in_file;
  expected.push_back({"JUSO", "A0002", "바뀐 구역"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(JibunFromScript(Folder() / rescued[0]), expected);
}

// A table kept off its table file that a crash ends: each change was on
// disk in the side file as it committed. The next start makes a script of
// them and says where it is; the start after that says nothing more.
TEST_F(UnkeptTableTest, ChangesOfAHeldTableOutliveACrashAndTheNextStartTellsWhereTheyAre) {
  SaveSample();
  const std::string bin_before = ReadBytes(File("JIBUN.bin"));
  {
    TableFileHolder holder(File("JIBUN.bin"));
    const ChildRun run = RunInChild(
        [&](const ChildMarks&) {
          // Never ended in order: the store is dropped with the process.
          auto* store = new TDMF(Folder());
          const Trouble* trouble = TroubleOf(*store, "JIBUN");
          if (trouble == nullptr || trouble->side_file.empty()) return 11;
          if (!Insert(*store, "JIBUN", "JUSO", "A0002", "바뀐 구역")) return 12;
          return 0;
        },
        std::nullopt);
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
  }
  EXPECT_FALSE(FilesStartingWith(Folder(), "JIBUN.bin.unsaved-").empty());
  EXPECT_EQ(ReadBytes(File("JIBUN.bin")), bin_before);

  {
    TDMF store(Folder());
    // The table file is usable again and was never written to.
    EXPECT_TRUE(store.Troubles().empty());
    EXPECT_EQ(Jibun(store), SampleJibun());
    ASSERT_EQ(store.LeftBehind().size(), 1u);
    const TDMF::LeftFile& left = store.LeftBehind()[0];
    EXPECT_EQ(left.table, "JIBUN");
    EXPECT_EQ(left.file.filename().string().rfind("JIBUN.sql.unsaved-", 0), 0u) << left.file;
    Rows expected = SampleJibun();
    expected.push_back({"JUSO", "A0002", "바뀐 구역"});
    EXPECT_EQ(JibunFromScript(left.file), expected);
    const std::string told = StoreTroublesText(store);
    EXPECT_EQ(told.rfind("지난번 실행에서 저장하지 못한 기초DB 변경 내용이 있습니다.", 0), 0u)
        << told;
    EXPECT_NE(told.find(left.file.string()), std::string::npos) << told;
    EXPECT_NE(told.find("지번주소 자료"), std::string::npos) << told;
    // The side file became the script.
    EXPECT_TRUE(FilesStartingWith(Folder(), "JIBUN.bin.unsaved-").empty());
  }
  TDMF again(Folder());
  EXPECT_TRUE(again.LeftBehind().empty());
  EXPECT_EQ(StoreTroublesText(again), "");
}

// A side file that cannot be read as the table (damaged by the crash, say)
// stays where it is and is named as it is.
TEST_F(UnkeptTableTest, ALeftSideFileThatIsNoTableIsNamedAsItIs) {
  SaveSample();
  const std::filesystem::path side = File("ROAD.bin.unsaved-20261201-120000");
  WriteBytes(side, std::string(4096, 'x'));
  TDMF store(Folder());
  ASSERT_EQ(store.LeftBehind().size(), 1u);
  EXPECT_EQ(store.LeftBehind()[0].table, "ROAD");
  EXPECT_EQ(store.LeftBehind()[0].file, side);
  EXPECT_EQ(ReadBytes(side), std::string(4096, 'x'));
  EXPECT_NE(StoreTroublesText(store).find(side.string()), std::string::npos);
}

}  // namespace
}  // namespace kelvane::test
