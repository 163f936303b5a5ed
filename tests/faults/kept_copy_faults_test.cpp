// The copy a fetch keeps of the PC's data, and the restore of such a copy,
// against every I/O fault: a copy that cannot be made stops the fetch before
// the head office's reply replaces anything, and leaves the PC's data and the
// older copies as they were; a restore is whole or not at all; the operator
// is told what is so.
#include <string>
#include <vector>

#include "exchange/kept_copies_fixture.h"
#include "faults/fault_fixture.h"

namespace kelvane::test {
namespace {

class KeptCopyFaultTest : public KeptCopiesTestOn<FaultTest> {
 protected:
  // Names of older copies, oldest first, as earlier fetches left them.
  static std::vector<std::string> OlderNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kKeptGenerations; ++i) {
      names.push_back("JIBUN-2020010" + std::to_string(i) + "-120000.sql");
    }
    return names;
  }
};

TEST_F(KeptCopyFaultTest, ACopyThatCannotBeMadeStopsTheFetchAndKeepsEverythingAsItWas) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  const Rows before = Dump();
  form().btn_receive_jibunClick();
  const Rows after = Dump();
  ASSERT_NE(before, after);
  // A copy as a fetch writes it, under the older copies' names.
  const std::string older_bytes = ReadBytes(CopiesOf(kJibunCopy).at(0).file);
  std::vector<std::pair<std::string, std::string>> older;
  for (const std::string& name : OlderNames()) older.emplace_back(name, older_bytes);

  FileFaults faults;
  const int runs = ForEachFileFailurePoint(
      faults,
      [&] {
        PutRows(lot.local_rows);
        PutCopies(older);
        ui().messages.clear();
      },
      [&] { form().btn_receive_jibunClick(); },
      [&](const FileFault& fault, bool fired) {
        const Rows now = Dump();
        const std::vector<ShownMessage> warnings = Shown(MsgKind::Warning);
        std::vector<std::string> jibun_copies;
        for (const KeptCopy& copy : CopiesOf(kJibunCopy)) {
          jibun_copies.push_back(PathToUtf8(copy.file.filename()));
        }
        // Nothing half-written stays beside the copies.
        EXPECT_EQ(FilesInCopies().size(), jibun_copies.size())
            << ::testing::PrintToString(FilesInCopies());
        if (now == before) {
          EXPECT_TRUE(fired);
          ASSERT_EQ(warnings.size(), 1u) << Log();
          EXPECT_NE(warnings[0].text.find("사본을 만들지 못"), std::string::npos)
              << warnings[0].text;
          EXPECT_NE(warnings[0].text.find("현재 PC의 자료는 그대로 유지됩니다"), std::string::npos);
          if (fault.error == ENOSPC) {
            EXPECT_NE(warnings[0].text.find("디스크 공간이 부족하여"), std::string::npos)
                << warnings[0].text;
          }
          // The older generations are all still there, whole.
          std::vector<std::string> names = OlderNames();
          std::reverse(names.begin(), names.end());
          EXPECT_EQ(jibun_copies, names);
        } else {
          EXPECT_EQ(now, after) << "the tables hold a mix";
          EXPECT_TRUE(warnings.empty()) << warnings.front().text;
          // The replaced data is in the newest copy, which reads back whole;
          // the oldest generation made room for it.
          const std::vector<KeptCopy> kept = CopiesOf(kJibunCopy);
          ASSERT_EQ(kept.size(), static_cast<std::size_t>(kKeptGenerations));
          EXPECT_EQ(PathToUtf8(kept.back().file.filename()), OlderNames()[1]);
          const CheckedCopy checked = ReadKeptCopy(kept.front());
          EXPECT_TRUE(checked.rows) << checked.error;
          EXPECT_EQ(checked.counts, lot.local_counts);
        }
        for (const KeptCopy& copy : CopiesOf(kJibunCopy)) {
          if (copy.file.filename().string().starts_with("JIBUN-2020")) {
            EXPECT_EQ(ReadBytes(copy.file), older_bytes) << copy.file;
          }
        }
      });
  std::printf("copy before a fetch: %d runs with a file fault\n", runs);
}

// The restore below SQLite: every fault leaves the tables wholly before or
// wholly after, and the operator is warned exactly when nothing was restored.
TEST_F(KeptCopyFaultTest, ARestoreIsWholeOrNothingAndToldTruly) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  const Rows restored = Dump();
  form().btn_receive_jibunClick();
  const Rows fetched = Dump();
  ASSERT_NE(restored, fetched);
  const KeptCopy chosen = CopiesOf(kJibunCopy).at(0);
  const std::string chosen_bytes = ReadBytes(chosen.file);
  const std::string chosen_name = PathToUtf8(chosen.file.filename());

  const int runs = ForEachFailurePoint(
      vfs, {"restore", StoreUse::kChanges}, FaultKinds(),
      [&] {
        PutFetched(lot);
        ASSERT_EQ(Dump(), fetched);
        PutCopies({{chosen_name, chosen_bytes}});
        ui().messages.clear();
      },
      [&] { form().RestoreKeptCopy(chosen); },
      [&](const FaultRun& run) {
        const bool kept =
            CheckWholeAndToldTruly(run, fetched, restored, "현재 PC의 자료는 그대로 유지됩니다");
        // Told the restore happened exactly when it did.
        bool told_done = false;
        for (const ShownMessage& message : Shown(MsgKind::Information)) {
          told_done = told_done || message.text.find("복원했습니다") != std::string::npos;
        }
        EXPECT_EQ(told_done, kept);
        // What a restore replaced is kept whenever it replaced anything.
        if (kept) {
          EXPECT_EQ(CopiesOf(kJibunCopy).size(), 2u);
        }
      });
  std::printf("restore: %d runs with a fault\n", runs);
}

// The copy a restore keeps of what it replaces, against the file layer's
// faults: without it nothing is restored.
TEST_F(KeptCopyFaultTest, ARestoreWhoseCopyCannotBeMadeChangesNothing) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  const Rows restored = Dump();
  form().btn_receive_jibunClick();
  const Rows fetched = Dump();
  const KeptCopy chosen = CopiesOf(kJibunCopy).at(0);
  const std::string chosen_bytes = ReadBytes(chosen.file);
  const std::string chosen_name = PathToUtf8(chosen.file.filename());

  FileFaults faults;
  ForEachFileFailurePoint(
      faults,
      [&] {
        PutFetched(lot);
        PutCopies({{chosen_name, chosen_bytes}});
        ui().messages.clear();
      },
      [&] { form().RestoreKeptCopy(chosen); },
      [&](const FileFault& fault, bool) {
        const Rows now = Dump();
        const std::vector<ShownMessage> warnings = Shown(MsgKind::Warning);
        if (now == fetched) {
          ASSERT_EQ(warnings.size(), 1u) << Log();
          EXPECT_NE(warnings[0].text.find("현재 PC의 자료는 그대로 유지됩니다"), std::string::npos)
              << warnings[0].text;
          if (fault.error == ENOSPC && fault.call == FileCall::kWrite) {
            EXPECT_NE(warnings[0].text.find("디스크 공간이 부족하여"), std::string::npos)
                << warnings[0].text;
          }
          EXPECT_EQ(FilesInCopies(), std::vector<std::string>{chosen_name});
        } else {
          EXPECT_EQ(now, restored) << "the tables hold a mix";
          EXPECT_TRUE(warnings.empty()) << warnings.front().text;
          EXPECT_EQ(CopiesOf(kJibunCopy).size(), 2u);
        }
      });
}

}  // namespace
}  // namespace kelvane::test
