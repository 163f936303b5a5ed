// The restore of a kept copy (이전 자료 복원) against a power cut at each of
// its sync points: it puts a system's zones, details and groups back (two
// table files, one commit) after keeping a copy of what it replaces. The next
// start finds the tables wholly as before or as restored, restored whenever
// the operator had been told so.
#include <string>

#include "exchange/kept_copies_fixture.h"
#include "faults/crash_fixture.h"

namespace kelvane::test {
namespace {

class RestoreCrashTest : public KeptCopiesTestOn<CrashTest> {};

TEST_F(RestoreCrashTest, ARestoreIsWholeOrNotAtAllThroughAPowerCut) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  const Rows restored = Dump();
  form().btn_receive_jibunClick();
  const Rows fetched = Dump();
  ASSERT_NE(restored, fetched);
  const KeptCopy chosen = CopiesOf(kJibunCopy).at(0);
  const std::string chosen_bytes = ReadBytes(chosen.file);
  const std::string chosen_name = PathToUtf8(chosen.file.filename());

  LoopOver(
      "restore of a kept copy",
      [&] {
        PutFetched(lot);
        ASSERT_EQ(Dump(), fetched);
        PutCopies({{chosen_name, chosen_bytes}});
      },
      [&] {
        form().RestoreKeptCopy(chosen);
        for (const ShownMessage& message : ui().messages) {
          if (message.kind == MsgKind::Information &&
              message.text.find("복원했습니다") != std::string::npos) {
            return true;
          }
        }
        return false;
      },
      fetched, restored);
}

}  // namespace
}  // namespace kelvane::test
