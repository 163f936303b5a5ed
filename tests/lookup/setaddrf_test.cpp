// The auto-registration dialog against kelvane-office: the three lists, the
// registration and the deletion with their questions and messages, and what
// failed or refused requests leave.
#include "lookup/setaddrf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "lookup/lookup_fixture.h"
#include "support/loopback_peer.h"

namespace kelvane::test {
namespace {

// Saves a lot-number base DB at the office: two zones, three details in the
// first (the third without lot number), one in the second.
void SeedBaseDb(const OfficeProcess& office) {
  const auto post = [&](const char* command, const char* field, const char* list) {
    HttpReply reply = office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                  {{"key1", command},
                                   {"key2", OfficeProcess::Key2()},
                                   {"param1", "demo"},
                                   {"param6", "켈베인 데모점"},
                                   {"param7", "127.0.0.1"},
                                   {field, list},
                                   {"param10", "1|아파트||"}});
    ASSERT_TRUE(reply.ok()) << reply.error;
    ASSERT_NE(reply.body.find("\"results\":\"1\""), std::string::npos) << reply.body;
  };
  post("zoneaddresssave", "param8",
       "A0001|서울특별시 영등포구 여의도동|서울특별시|영등포구|여의도동|x||"
       "A0002|경기도 양평군 양평읍 양근리|경기도|양평군|양평읍|양근리||");
  post("zonedetailsave", "param9",
       "JUA0001|0001|공작|21-2|1||"
       "JUA0001|0002|광장|28|0||"
       "JUA0001|0003|한양|x|0||"
       "JUA0002|0001|양평한신|111|0||");
}

using namespace setaddr_detail_col;

const std::vector<int> kMasterCols = {1, 2, 3, 4, 5, 6};
const std::vector<int> kDetailCols = {kGroupCode, kDetailAddress, kLotNumber, kCode};
const std::vector<int> kChangeCols = {1, 2, 3, 4, 5, 6, 7};

class SetAddrTest : public ::testing::Test {
 protected:
  SetAddrTest() : program_(&office_) {
    SeedBaseDb(office_);
    program_.form().UserId = "demo";
    dialog_ = std::make_unique<Tsetaddrf>(program_.form());
  }

  Tsetaddrf& dialog() { return *dialog_; }
  FakeUi& ui() { return program_.ui; }

  // Shown, with the details of the first zone on screen.
  void ShowFirstZone() {
    dialog().FormShow();
    dialog().grd_jibun_masterClickCell(1, 1);
  }

  // What the office has registered, as the dialog lists it.
  Rows RegisteredAtOffice() {
    Tsetaddrf other(program_.form());
    other.LoadChangeList();
    if (other.grd_jibun_addr_change.Check(1) == CheckState::None) return {};
    return GridRows(other.grd_jibun_addr_change, kChangeCols);
  }

  OfficeProcess office_;
  LookupProgram program_;
  std::unique_ptr<Tsetaddrf> dialog_;
};

TEST_F(SetAddrTest, ShowListsTheHeadOfficeZonesAndNothingRegisteredYet) {
  dialog().FormShow();
  EXPECT_EQ(
      GridRows(dialog().grd_jibun_master, kMasterCols),
      (Rows{{"서울특별시 영등포구 여의도동", "서울특별시", "영등포구", "여의도동", "", "A0001"},
            {"경기도 양평군 양평읍 양근리", "경기도", "양평군", "양평읍", "양근리", "A0002"}}));
  EXPECT_EQ(dialog().grd_jibun_master.Check(1), CheckState::None);
  EXPECT_TRUE(IsEmptied(dialog().grd_jibun_detail));
  // "records" 0 is no success: the registered grid stays cleared.
  EXPECT_TRUE(IsEmptied(dialog().grd_jibun_addr_change));
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_FALSE(program_.form().ExchangeRunning());
}

TEST_F(SetAddrTest, ClickOnAZoneListsItsDetails) {
  dialog().FormShow();
  // The header row and a zone without master code change nothing.
  dialog().grd_jibun_masterClickCell(0, 1);
  EXPECT_TRUE(IsEmptied(dialog().grd_jibun_detail));
  dialog().grd_jibun_master.SetCell(2, setaddr_master_col::kCode, "  ");
  dialog().grd_jibun_masterClickCell(2, 1);
  EXPECT_TRUE(IsEmptied(dialog().grd_jibun_detail));

  dialog().grd_jibun_masterClickCell(1, 1);
  EXPECT_EQ(GridRows(dialog().grd_jibun_detail, kDetailCols),
            (Rows{{"1", "공작", "21-2", "JUA0001"},
                  {"0", "광장", "28", "JUA0001"},
                  {"0", "한양", "", "JUA0001"}}));
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(dialog().grd_jibun_detail.Check(row), CheckState::Unticked);
  }
  // A row outside the grid changes nothing either.
  dialog().grd_jibun_masterClickCell(9, 1);
  EXPECT_EQ(dialog().grd_jibun_detail.DataRowCount(), 3);
}

TEST_F(SetAddrTest, RegistrationAndDeletionRoundTrip) {
  ShowFirstZone();
  Grid& details = dialog().grd_jibun_detail;
  details.SetCheck(1, CheckState::Ticked);
  details.SetCheck(2, CheckState::Ticked);
  details.SetCheck(3, CheckState::Ticked);  // no lot number: left out
  dialog().btn_jibun_saveClick();

  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].text, "등록 성공");
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Information);
  EXPECT_EQ(ui().messages[0].caption, "");
  const Rows registered = {{"여의도동", "공작", "21-2", "서울특별시", "영등포구", "여의도동", ""},
                           {"여의도동", "광장", "28", "서울특별시", "영등포구", "여의도동", ""}};
  EXPECT_EQ(GridRows(dialog().grd_jibun_addr_change, kChangeCols), registered);
  EXPECT_EQ(dialog().grd_jibun_addr_change.Check(1), CheckState::Unticked);
  EXPECT_EQ(dialog().grd_jibun_addr_change.Check(2), CheckState::Unticked);
  // The details keep their ticks.
  EXPECT_EQ(details.TickedRows(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(RegisteredAtOffice(), registered);

  // Deletion asks first; Cancel stops.
  ui().answers = {MsgButton::Cancel};
  dialog().grd_jibun_addr_change.SetCheck(1, CheckState::Ticked);
  dialog().btn_jibun_delClick();
  ASSERT_EQ(ui().messages.size(), 2u);
  EXPECT_EQ(ui().messages[1].caption, "삭제확인");
  EXPECT_EQ(ui().messages[1].kind, MsgKind::Question);
  // It says how many registrations go, and keeps them on Enter.
  EXPECT_EQ(ui().messages[1].text, "등록된 자료 1건을 삭제합니다.\n삭제하면 복구 할 수 없습니다.");
  EXPECT_EQ(ui().destructive_texts.size(), 1u);
  EXPECT_EQ(RegisteredAtOffice(), registered);

  ui().answers = {MsgButton::Ok};
  dialog().btn_jibun_delClick();
  ASSERT_EQ(ui().messages.size(), 4u);
  EXPECT_EQ(ui().messages[3].text, "삭제 성공");
  EXPECT_EQ(ui().messages[3].kind, MsgKind::Information);
  EXPECT_EQ(GridRows(dialog().grd_jibun_addr_change, kChangeCols), Rows{registered[1]});
  EXPECT_EQ(RegisteredAtOffice(), Rows{registered[1]});
}

// The system asks the program to end (program_end.h) with the dialog open: a
// registration or a deletion pressed then sends nothing and tells no
// failure, and the lists ask nothing and tell nothing either.
TEST_F(SetAddrTest, NothingIsSentNorToldOnceTheProgramIsEnding) {
  ShowFirstZone();
  Grid& details = dialog().grd_jibun_detail;
  details.SetCheck(1, CheckState::Ticked);
  dialog().btn_jibun_saveClick();
  const Rows registered = RegisteredAtOffice();
  ASSERT_EQ(registered.size(), 1u);
  details.SetCheck(1, CheckState::Unticked);
  details.SetCheck(2, CheckState::Ticked);
  dialog().grd_jibun_addr_change.SetCheck(1, CheckState::Ticked);

  MarkProgramEnding();
  dialog().btn_jibun_saveClick();
  dialog().btn_jibun_delClick();
  dialog().FormShow();
  ForgetProgramEndingForTest();
  // The first registration's success, then only the deletion's own
  // question, which comes before its request.
  EXPECT_EQ(ui().MessageTexts(),
            (std::vector<std::string>{Tsetaddrf::kRegistered,
                                      "등록된 자료 1건을 삭제합니다.\n" +
                                          std::string(Tsetaddrf::kDeleteQuestion)}));
  EXPECT_FALSE(program_.form().ExchangeRunning());
  EXPECT_EQ(RegisteredAtOffice(), registered);
}

TEST_F(SetAddrTest, RegistrationOfAVillageZoneSendsItsPlace) {
  dialog().FormShow();
  dialog().grd_jibun_masterClickCell(2, 1);
  dialog().grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  dialog().btn_jibun_saveClick();
  EXPECT_EQ(ui().LastMessage().text, "등록 성공");
  EXPECT_EQ(RegisteredAtOffice(),
            (Rows{{"양평읍 양근리", "양평한신", "111", "경기도", "양평군", "양평읍", "양근리"}}));
}

TEST_F(SetAddrTest, RegistrationWithNothingToSendDoesNothing) {
  // No details shown.
  dialog().FormShow();
  dialog().btn_jibun_saveClick();
  // The zone of the details is not in the zone grid.
  dialog().grd_jibun_masterClickCell(1, 1);
  dialog().grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kCode, "A0009");
  dialog().btn_jibun_saveClick();
  // The zone has no town.
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kCode, "A0001");
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kDong, " ");
  dialog().btn_jibun_saveClick();
  // The zone has no region.
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kDong, "여의도동");
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kSido, "");
  dialog().btn_jibun_saveClick();
  // Only a detail without lot number is ticked.
  dialog().grd_jibun_master.SetCell(1, setaddr_master_col::kSido, "서울특별시");
  dialog().grd_jibun_detail.SetCheck(1, CheckState::Unticked);
  dialog().grd_jibun_detail.SetCheck(3, CheckState::Ticked);
  dialog().btn_jibun_saveClick();
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_TRUE(RegisteredAtOffice().empty());
}

TEST_F(SetAddrTest, DeletionWithNothingTickedAsksAndSendsNothing) {
  ShowFirstZone();
  dialog().grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  dialog().btn_jibun_saveClick();
  ASSERT_EQ(ui().MessageTexts(), std::vector<std::string>{"등록 성공"});
  dialog().btn_jibun_delClick();
  EXPECT_EQ(ui().MessageTexts(),
            (std::vector<std::string>{"등록 성공",
                                      "등록된 자료 0건을 삭제합니다.\n삭제하면 복구 할 수 없습니다."}));
  EXPECT_EQ(RegisteredAtOffice().size(), 1u);
}

TEST_F(SetAddrTest, CloseButtonClosesTheDialog) {
  program_.form().ui.ShowModal(dialog());  // not closed by anyone but the fake
  dialog().ResetClosed();
  dialog().btn_jibun_closeClick();
  EXPECT_TRUE(dialog().Closed());
}

TEST_F(SetAddrTest, MainWindowButtonOpensTheDialogModally) {
  ui().on_modal = [](Form& form) {
    auto& shown = dynamic_cast<Tsetaddrf&>(form);
    shown.FormShow();
    EXPECT_EQ(shown.grd_jibun_master.DataRowCount(), 2);
    shown.btn_jibun_closeClick();
  };
  program_.form().btn_auto_addrClick();
  EXPECT_EQ(ui().modal_count, 1);
}

constexpr const char* kNoAnswer = "서버의 응답이 없어 작업을 중단했습니다.";
constexpr const char* kNoConnection = "서버에 연결할 수 없습니다.";

// Whether the messages shown are, in order, ones that begin with `starts`.
::testing::AssertionResult MessagesBeginWith(const FakeUi& ui,
                                             const std::vector<std::string>& starts) {
  const std::vector<std::string> texts = ui.MessageTexts();
  bool same = texts.size() == starts.size();
  for (std::size_t i = 0; same && i < texts.size(); ++i) same = texts[i].rfind(starts[i], 0) == 0;
  if (same) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure() << "shown:";
  for (const std::string& text : texts) result << "\n  " << text;
  return result;
}

// Faults of the office for the lists, and for registration and deletion.
struct FaultCase {
  const char* name;
  const char* fault;  // without the command
  // How the error box begins for a request that got no answer; null for a
  // reply that came and could not be used, which the lists pass over silently.
  const char* told = nullptr;
};

class SetAddrFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  static std::vector<std::string> On(const char* fault, std::vector<const char*> commands) {
    std::vector<std::string> args;
    for (const char* command : commands) {
      args.push_back("--fault");
      args.push_back(std::string(fault) + ":" + command);
    }
    return args;
  }
};

TEST_P(SetAddrFaultTest, ListsStayClearedAndOnlyAMissingAnswerIsTold) {
  OfficeProcess office(
      On(GetParam().fault, {"zonemasterlist", "zonedetaillist", "jibunchangelist"}));
  SeedBaseDb(office);
  LookupProgram program(&office);
  program.form().UserId = "demo";
  Tsetaddrf dialog(program.form());
  dialog.ListReadTimeOut = 1000;
  dialog.grd_jibun_master.SetCell(1, 1, "이전");
  dialog.grd_jibun_detail.SetCell(1, kDetailAddress, "이전");
  dialog.FormShow();
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_master));
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_detail));
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_addr_change));
  dialog.grd_jibun_detail.SetCell(1, kDetailAddress, "이전");
  dialog.LoadZoneDetailList("A0001");
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_detail));
  // Once for the opening (the registered list is not asked for after the
  // zone list got no answer), once for the zone's details.
  const char* told = GetParam().told;
  EXPECT_TRUE(MessagesBeginWith(program.ui, told == nullptr
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{told, told}));
}

TEST_P(SetAddrFaultTest, RegistrationAndDeletionReportFailure) {
  OfficeProcess office(On(GetParam().fault, {"jibunchangesave", "jibunchangedel"}));
  SeedBaseDb(office);
  LookupProgram program(&office);
  program.form().UserId = "demo";
  Tsetaddrf dialog(program.form());
  dialog.EditReadTimeOut = 1000;
  dialog.FormShow();
  dialog.grd_jibun_masterClickCell(1, 1);
  dialog.grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  dialog.btn_jibun_saveClick();
  // A row to remove, as a listed registration would be.
  Grid& registered = dialog.grd_jibun_addr_change;
  namespace change = setaddr_change_col;
  registered.SetCell(1, change::kLotNumber, "21-2");
  registered.SetCell(1, change::kSido, "서울특별시");
  registered.SetCell(1, change::kGugun, "영등포구");
  registered.SetCell(1, change::kDong, "여의도동");
  registered.SetCheck(1, CheckState::Ticked);
  dialog.btn_jibun_delClick();
  std::vector<std::string> shown = {
      "등록 실패", "등록된 자료 1건을 삭제합니다.\n삭제하면 복구 할 수 없습니다.", "삭제 실패"};
  // A request without an answer is told first, then the failure as ever.
  if (const char* told = GetParam().told) {
    shown.insert(shown.begin() + 2, told);
    shown.insert(shown.begin(), told);
  }
  EXPECT_TRUE(MessagesBeginWith(program.ui, shown));
  if (GetParam().told == nullptr) {
    EXPECT_EQ(program.ui.MessageTexts(), shown);
  }
  // A failure reloads nothing.
  EXPECT_EQ(registered.Cell(1, change::kLotNumber), "21-2");
  EXPECT_FALSE(program.form().ExchangeRunning());
}

INSTANTIATE_TEST_SUITE_P(Faults, SetAddrFaultTest,
                         ::testing::Values(FaultCase{"NotJson", "notjson"},
                                           FaultCase{"Html500", "html500"},
                                           FaultCase{"Hang", "hang", kNoAnswer},
                                           FaultCase{"NoRecords", "results-1-records-0"},
                                           FaultCase{"ResultsWithBlank", "results- 1"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SetAddrTransportTest, NobodyListening) {
  OfficeProcess office;
  SeedBaseDb(office);
  LookupProgram program(&office);
  program.form().UserId = "demo";
  Tsetaddrf dialog(program.form());
  dialog.FormShow();
  dialog.grd_jibun_masterClickCell(1, 1);
  dialog.grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  office.Stop();
  dialog.btn_jibun_saveClick();
  EXPECT_TRUE(MessagesBeginWith(program.ui, {kNoConnection, "등록 실패"}));
  EXPECT_EQ(program.ui.messages[0].kind, MsgKind::Error);
}

// A head office that cannot be reached, for each cause the operator can act
// on: the lists tell it (once when the dialog opens), and so does a
// registration before its "등록 실패".
struct UnreachedCase {
  const char* name;
  LoopbackPeer::Mode mode;  // of the peer in the head office's place, or of the proxy
  std::string text;
  bool proxy;  // the peer is a proxy the head office is reached through
  bool tls;    // the head office's setting names https
  const char* told;
};

void PrintTo(const UnreachedCase& c, std::ostream* out) { *out << c.name; }

class SetAddrUnreachedTest : public ::testing::TestWithParam<UnreachedCase> {};

TEST_P(SetAddrUnreachedTest, EveryRequestTellsWhy) {
  const UnreachedCase& c = GetParam();
  LoopbackPeer peer(c.mode, c.text);
  std::unique_ptr<ProxyEnvironment> environment;
  // Only a host that is not 127.0.0.1 goes through a proxy.
  std::string head_http =
      std::string(c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer.port());
  if (c.proxy) {
    environment = std::make_unique<ProxyEnvironment>(peer.Url());
    head_http = "http://127.0.0.2:18080";
  }
  LookupProgram program(nullptr, head_http);
  program.form().UserId = "demo";
  Tsetaddrf dialog(program.form());
  dialog.ListReadTimeOut = 3000;
  dialog.EditReadTimeOut = 3000;

  dialog.FormShow();
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_master));
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_addr_change));
  ASSERT_TRUE(MessagesBeginWith(program.ui, {c.told}));
  EXPECT_EQ(program.ui.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(program.ui.messages[0].caption, "자동 추가 주소 등록 오류");

  dialog.LoadZoneDetailList("A0001");
  EXPECT_TRUE(IsEmptied(dialog.grd_jibun_detail));
  EXPECT_TRUE(MessagesBeginWith(program.ui, {c.told, c.told}));

  // A registration as from a zone shown before.
  namespace master = setaddr_master_col;
  dialog.grd_jibun_master.SetCell(1, master::kSido, "서울특별시");
  dialog.grd_jibun_master.SetCell(1, master::kDong, "여의도동");
  dialog.grd_jibun_master.SetCell(1, master::kCode, "A0001");
  dialog.grd_jibun_detail.SetCell(1, kLotNumber, "21-2");
  dialog.grd_jibun_detail.SetCell(1, kCode, "JUA0001");
  dialog.grd_jibun_detail.SetCheck(1, CheckState::Ticked);
  dialog.btn_jibun_saveClick();
  EXPECT_TRUE(MessagesBeginWith(program.ui, {c.told, c.told, c.told, "등록 실패"}));
  EXPECT_FALSE(program.form().ExchangeRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SetAddrUnreachedTest,
    ::testing::Values(UnreachedCase{"ProxyCannotReachTheHeadOffice", LoopbackPeer::Mode::kRespond,
                                    LoopbackPeer::Response("502 Bad Gateway"), true, false,
                                    "프록시 서버가 서버에 연결하지 못했습니다(응답 502)."},
                      UnreachedCase{
                          "ProxyAsksForCredentials", LoopbackPeer::Mode::kRespond,
                          LoopbackPeer::Response("407 Proxy Authentication Required",
                                                 "Proxy-Authenticate: Basic realm=\"shop\"\r\n"),
                          true, false,
                          "프록시 서버가 인증을 요구하여 서버에 연결하지 못했습니다(응답 407)."},
                      UnreachedCase{"TlsHandshakeFails", LoopbackPeer::Mode::kSpeakFirst,
                                    LoopbackPeer::Response("400 Bad Request"), false, true,
                                    "서버와 보안 연결(TLS)을 맺지 못했습니다."}),
    [](const ::testing::TestParamInfo<UnreachedCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kelvane::test
