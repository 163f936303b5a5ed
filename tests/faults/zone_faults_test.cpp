// The operator's saves and deletions of zones, details and groups against
// every I/O fault of the store: each is kept whole or not at all, and an
// operation that kept nothing is told, a full disk named.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faults/fault_fixture.h"
#include "faults/zone_operations.h"

namespace kelvane::test {
namespace {
class ZoneFaultTest : public FaultTest, public ::testing::WithParamInterface<OperationCase> {
 protected:
  void PutBaseData() { PutZoneBaseData(dm()); }
};

TEST_P(ZoneFaultTest, IsKeptWholeOrNotAtAllAndToldTruly) {
  const OperationCase& op = GetParam();
  PutBaseData();
  const Rows before = Dump();
  op.prepare(form());
  op.act(form());
  const Rows after = Dump();
  ASSERT_NE(after, before) << "the operation changes nothing";
  ASSERT_TRUE(Shown(MsgKind::Warning).empty()) << ui().LastMessage().text;

  const int runs = ForEachFailurePoint(
      vfs, {op.name, StoreUse::kChanges}, FaultKinds(),
      [&] {
        PutBaseData();
        ASSERT_EQ(Dump(), before);
        ui().messages.clear();
        op.prepare(form());
      },
      [&] { op.act(form()); },
      [&](const FaultRun& run) {
        const bool kept = CheckWholeAndToldTruly(run, before, after, op.not_kept);
        if (!kept) {
          for (const ShownMessage& info : Shown(MsgKind::Information)) {
            EXPECT_EQ(info.text.find("완료"), std::string::npos)
                << "told done when nothing was kept: " << info.text;
          }
        }
      });
  std::printf("%s: %d runs with a fault\n", op.name, runs);
}

INSTANTIATE_TEST_SUITE_P(Operations, ZoneFaultTest, ::testing::ValuesIn(Operations()),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace kelvane::test
