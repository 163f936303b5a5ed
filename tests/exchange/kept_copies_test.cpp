// The copies a fetch keeps of the PC's data and "이전 자료 복원": a fetch
// keeps what it replaces, a restore puts it back exactly (and keeps what it
// replaces in turn), only the newest generations of each system stay, and a
// copy that is damaged or was tampered with is refused with nothing changed.
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/kept_copies_fixture.h"

namespace kelvane::test {
namespace {

class KeptCopyRoundTrip : public KeptCopiesTest,
                          public ::testing::WithParamInterface<CopySystem> {};

TEST_P(KeptCopyRoundTrip, AFetchKeepsWhatItReplacesAndARestoreBringsItBackExactly) {
  const CopySystem& system = GetParam();
  SetUpSystem(system);
  const Rows before = Dump();
  (form().*system.receive)();
  const Rows fetched = Dump();
  ASSERT_NE(before, fetched);
  ASSERT_EQ(ui().messages.size(), 1u) << ui().LastMessage().text;  // the question

  const std::vector<KeptCopy> kept = CopiesOf(*system.kind);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].readable);
  EXPECT_EQ(kept[0].counts, system.local_counts);
  EXPECT_EQ(kept[0].when.size(), std::string("2026-12-18 03:15:00").size()) << kept[0].when;
  EXPECT_EQ(Requests(system.kind == &kJibunCopy ? "zoneaddresslist" : "kelvanelist"), 1);

  // The person first says 취소 to the question: nothing changes.
  ui().messages.clear();
  ui().answers = {MsgButton::Cancel};
  form().RestoreKeptCopy(kept[0]);
  EXPECT_EQ(Dump(), fetched);
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Question);
  EXPECT_NE(ui().messages[0].text.find(kept[0].when), std::string::npos);
  EXPECT_EQ(CopiesOf(*system.kind).size(), 1u);

  ui().messages.clear();
  form().RestoreKeptCopy(kept[0]);
  EXPECT_EQ(Dump(), before) << Log();
  ASSERT_EQ(ui().messages.size(), 2u) << ui().LastMessage().text;
  EXPECT_EQ(ui().messages[1].kind, MsgKind::Information);
  EXPECT_NE(ui().messages[1].text.find("복원했습니다"), std::string::npos);
  const std::string counts = "구역 " + std::to_string(system.local_counts.zones) + ", 상세 " +
                             std::to_string(system.local_counts.details) + ", 그룹 " +
                             std::to_string(system.local_counts.groups);
  EXPECT_NE(ui().messages[1].text.find(counts), std::string::npos) << ui().messages[1].text;
  // The grids show the restored zones.
  const Grid& zones = system.kind == &kJibunCopy ? form().grd_jibun_master : form().grd_road_master;
  EXPECT_EQ(zones.DataRowCount(), system.local_counts.zones);

  // The restore kept what it replaced: a wrong restore is undone the same way.
  const std::vector<KeptCopy> after_restore = CopiesOf(*system.kind);
  ASSERT_EQ(after_restore.size(), 2u);
  EXPECT_NE(after_restore[0].file, kept[0].file);
  ui().messages.clear();
  form().RestoreKeptCopy(after_restore[0]);
  EXPECT_EQ(Dump(), fetched) << Log();

  // All of it is on disk: the next start finds the same.
  ReopenStore();
  EXPECT_EQ(Dump(), fetched);
}

INSTANTIATE_TEST_SUITE_P(BothSystems, KeptCopyRoundTrip, ::testing::ValuesIn(CopySystems()),
                         [](const auto& info) { return std::string(info.param.kind->table); });

TEST_F(KeptCopiesTest, OnlyTheNewestGenerationsOfASystemStayAndTheOtherSystemsAreLeftAlone) {
  // Every copy made within the same second, the case that needs the
  // counter in the names to keep their order.
  const FixedClock clock(SystemClock().Now());
  UseClock(clock);
  const CopySystem& lot = CopySystems()[0];
  const CopySystem& road = CopySystems()[1];
  SetUpSystem(road);
  form().btn_receive_roadClick();
  ASSERT_EQ(CopiesOf(kRoadCopy).size(), 1u);
  SetUpSystem(lot);
  constexpr int kFetches = kKeptGenerations + 2;
  for (int fetch = 1; fetch <= kFetches; ++fetch) {
    // Each fetch replaces another number of zones, so that each copy is told
    // apart by its counts.
    Exec("DELETE FROM JIBUN WHERE PART = 'JUSO'");
    for (int zone = 0; zone < fetch; ++zone) {
      Exec("INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', ?, '구역')",
           {"B" + std::to_string(1000 + zone)});
    }
    (form().*lot.receive)();
  }
  const std::vector<KeptCopy> kept = CopiesOf(kJibunCopy);
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(kKeptGenerations));
  // Newest first: the zones the last fetches replaced.
  for (int i = 0; i < kKeptGenerations; ++i) {
    EXPECT_EQ(kept[i].counts.zones, kFetches - i) << kept[i].file;
  }
  EXPECT_EQ(CopiesOf(kRoadCopy).size(), 1u);
  // Nothing but the copies themselves is left in the folder.
  EXPECT_EQ(FilesInCopies().size(), static_cast<std::size_t>(kKeptGenerations + 1));
}

// A copy that cannot be made (a file stands where its folder goes) stops the
// request: the operator is told at once, not after a head office that takes
// a minute to build a reply that would not be used, and nothing changes.
TEST_F(KeptCopiesTest, ACopyThatCannotBeMadeStopsTheRequest) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  const Rows before = Dump();
  RestartOffice({"--fault", "slow:zoneaddresslist", "--fault-delay-ms", "60000"});
  std::error_code ec;
  std::filesystem::remove_all(CopiesDir(), ec);
  WriteBytes(CopiesDir(), "not a folder");
  ui().messages.clear();
  const auto start = std::chrono::steady_clock::now();
  (form().*lot.receive)();
  const auto took = std::chrono::steady_clock::now() - start;
  // The office answers after 60 s; the request stops within a second of the
  // failed copy, so half the office's delay is a bound no machine reaches.
  EXPECT_LT(took, std::chrono::seconds(30));
  ASSERT_FALSE(ui().messages.empty());
  EXPECT_EQ(ui().LastMessage().kind, MsgKind::Warning);
  EXPECT_NE(ui().LastMessage().text.find("사본을 만들지 못해"), std::string::npos)
      << ui().LastMessage().text;
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(form().ExchangeRunning());
}

// A copy changed on the disk, cut short or written by someone else: each way
// is refused with a message, and nothing is changed or copied.
struct Damage {
  const char* name;
  // From the copy's bytes to what lies on the disk.
  std::string (*damage)(const std::string& copy);
  bool still_listed_readable;  // whether its first line still reads
  const char* reason;          // in the log's words; none for a copy refused as listed
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const Damage kDamages[] = {
    {"CutShort", [](const std::string& copy) { return copy.substr(0, copy.size() / 2); }, true,
     "its last line is missing"},
    {"CutAtALineEnd",
     [](const std::string& copy) {
       // Whole statements only: without the hash it would run cleanly.
       const std::string body = BodyOf(copy);
       const std::string cut = body.substr(0, body.rfind("INSERT"));
       return cut + "-- END fnv=0000000000000000\r\n";
     },
     true, "do not match its hash"},
    {"AByteChanged", [](const std::string& copy) { return Replaced(copy, "'1'", "'2'"); }, true,
     "do not match its hash"},
    {"FirstLineLost", [](const std::string& copy) { return copy.substr(copy.find("\r\n") + 2); },
     false, nullptr},
    {"CountsThatDifferFromItsRows",
     [](const std::string& copy) { return WithHash(Replaced(BodyOf(copy), "zones=1", "zones=5")); },
     true, "other counts than it names"},
    {"RowsOfTheOtherSystem",
     [](const std::string& copy) {
       return WithHash(BodyOf(copy) + "INSERT INTO \"GROUP\" VALUES ('ROAD', '9', 'x');\r\n");
     },
     true, "rows of another address system"},
    {"AStatementBeyondCreatingAndInserting",
     [](const std::string& copy) {
       return WithHash(BodyOf(copy) + "ATTACH DATABASE 'elsewhere.db' AS elsewhere;\r\n");
     },
     true, "not authorized"},
    {"ATableWithoutItsIndex",
     [](const std::string& copy) {
       return WithHash(Replaced(BodyOf(copy), "CREATE UNIQUE INDEX", "CREATE INDEX"));
     },
     true, "PK_SETUP"},
};

class DamagedCopy : public KeptCopiesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCopy, IsRefusedWithAMessageAndNothingChanges) {
  const CopySystem& lot = CopySystems()[0];
  SetUpSystem(lot);
  (form().*lot.receive)();
  std::vector<KeptCopy> kept = CopiesOf(kJibunCopy);
  ASSERT_EQ(kept.size(), 1u);
  const std::string damaged = GetParam().damage(ReadBytes(kept[0].file));
  ASSERT_NE(damaged, ReadBytes(kept[0].file));
  WriteBytes(kept[0].file, damaged);
  kept = CopiesOf(kJibunCopy);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].readable, GetParam().still_listed_readable);

  const Rows fetched = Dump();
  const std::vector<std::string> files = FilesInCopies();
  ui().messages.clear();
  form().RestoreKeptCopy(kept[0]);
  EXPECT_EQ(Dump(), fetched);
  EXPECT_EQ(FilesInCopies(), files);
  ASSERT_FALSE(ui().messages.empty());
  const ShownMessage& told = ui().messages.back();
  EXPECT_EQ(told.kind, MsgKind::Warning) << told.text;
  EXPECT_NE(told.text.find("복원할 수 없습니다"), std::string::npos) << told.text;
  EXPECT_NE(told.text.find("현재 PC의 자료는 그대로 유지됩니다"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(settings().StoreDir() / "elsewhere.db"));
  // Refused for the reason the case is about, not another.
  if (GetParam().reason != nullptr) {
    EXPECT_NE(Log().find(GetParam().reason), std::string::npos) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, DamagedCopy, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::test
