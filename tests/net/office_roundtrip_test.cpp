// One round trip per command of the envelope against the real kelvane-office: the
// requests built by the envelope, sent by both clients (TLS checked against the
// server's own authority), and the replies read as the callers read them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/text.h"
#include "net/envelope.h"
#include "net/reply.h"
#include "support/fake_ui.h"
#include "support/office_process.h"
#include "support/wine.h"

namespace kelvane {
namespace {

// One office process serves all tests of this fixture, while the settings and the fake UI are new
// for each test, so messages never carry over.
class OfficeRoundTripTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = new test::OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  // Points every server setting at the running process and names its authority file, without which
  // the TLS commands would be refused.
  void SetUp() override {
    settings_.head_https = office_->https_url();
    settings_.head_http = office_->http_url();
    settings_.admin_app = office_->admin_url();
    settings_.db_server = office_->db_server();
    settings_.ca_file = office_->ca_path().string();
  }

  // Posts a command with the form-post client; no error box may appear.
  Reply Send(const std::string& command, const FormFields& params,
             const std::string& db_server = "") {
    TWebPost post(&ui_);
    // No clock is passed, unlike in the envelope tests: the server checks key2 against today's
    // date, so a fixed date would be refused.
    PrepareRequest(post, settings_, command, params, db_server);
    EXPECT_TRUE(post.Post()) << command;
    // The text after "<<" is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui_.messages.empty()) << command << ": " << ui_.MessageTexts().front();
    return Reply::Parse(post.ReplyText);
  }

  Reply SendNetPack(const std::string& command, const FormFields& params) {
    NetPackClient client(&ui_);
    // This client reports a failed transfer by throwing, so there is no result to check here as
    // there is in Send.
    return Reply::Parse(SendNetPackRequest(client, settings_, command, params));
  }

  static test::OfficeProcess* office_;
  Settings settings_;
  test::FakeUi ui_;
};
test::OfficeProcess* OfficeRoundTripTest::office_ = nullptr;

// The client's key2, as the request envelope sends it, against the server's
// own rule (tools/office: today's date plus the agreed offset). Both sides
// take an offset other than 0, so the offset's place in the sum is checked
// too; a client whose offset differs is refused with the server's message.
TEST(OfficeKey2Test, TheServerAcceptsTheClientsKey2AndRefusesAnotherOffset) {
  constexpr long long kOffset = 3141;
  test::OfficeProcess office({"--key2-offset", std::to_string(kOffset)});
  Settings settings;
  // The one command sent below, companyload, goes to the HTTPS head office, so the other addresses
  // can keep their defaults.
  settings.head_https = office.https_url();
  settings.ca_file = office.ca_path().string();
  settings.key2_offset = kOffset;
  // The offset 3142 is refused next to an accepted 3141, which shows that the server wants the
  // exact sum and not one that is merely close.
  for (const auto& [offset, accepted] :
       std::vector<std::pair<long long, bool>>{{kOffset, true}, {0, false}, {kOffset + 1, false}}) {
    SCOPED_TRACE(offset);
    settings.key2_offset = offset;
    test::FakeUi ui;
    TWebPost post(&ui);
    PrepareRequest(
        post, settings, "companyload",
        {{"param1", test::OfficeProcess::kDemoId}, {"param2", test::OfficeProcess::kDemoPassword}});
    // A refused key is still a successful transfer: Post returns true and no error box appears.
    // The refusal is found only in the reply.
    ASSERT_TRUE(post.Post());
    EXPECT_TRUE(ui.messages.empty());
    const Reply reply = Reply::Parse(post.ReplyText);
    EXPECT_EQ(reply.Succeeded(), accepted) << post.ReplyText;
    if (!accepted) {
      // The message says that the key is not valid and asks the user to check the computer's date,
      // since a wrong date also gives a wrong key2.
      EXPECT_EQ(Trim(reply.Text("msg")), "인증키가 올바르지 않습니다. 컴퓨터 날짜를 확인하세요.");
    }
  }
}

TEST_F(OfficeRoundTripTest, SignInOverTls) {
  Reply company = Send("companyload", {{"param1", test::OfficeProcess::kDemoId},
                                       {"param2", test::OfficeProcess::kDemoPassword}});
  ASSERT_TRUE(company.Succeeded());
  // Server and test run on the same machine, so both read the same local date.
  EXPECT_EQ(Trim(company.Text("serverdate")), LocalDateDashed(SystemClock()));
  ReplyRow row = company.Rows("rows")[0];
  EXPECT_FALSE(Trim(row.Text("level")).empty());
  EXPECT_FALSE(Trim(row.Text("company")).empty());
  EXPECT_FALSE(Trim(row.Text("changeip")).empty());
  // The sign-in reply names the address server. The catalogue test passes this same address to
  // Send for its address commands.
  EXPECT_EQ(Trim(row.Text("dbserver")), office_->db_server());

  Reply admin = Send("login", {{"param1", test::OfficeProcess::kAdminId},
                               {"param2", test::OfficeProcess::kDemoPassword}});
  ASSERT_TRUE(admin.Succeeded());
  // The administrator signs in with a different id, and the reply leads back to the shop's id
  // through centerid.
  EXPECT_EQ(Trim(admin.Rows("rows")[0].Text("centerid")), test::OfficeProcess::kDemoId);

  Reply refused = Send("companyload", {{"param1", "demo"}, {"param2", "wrong password"}});
  // Wrong credentials give a readable reply with a message, not a transport failure.
  EXPECT_FALSE(refused.Succeeded());
  EXPECT_TRUE(refused.Has("msg"));
}

TEST_F(OfficeRoundTripTest, CatalogueAndZoneAddressList) {
  // The search text is only part of the name: "영등포" has to find "영등포구".
  Reply towns = Send("gugunlist", {{"param1", "demo"}, {"param2", "jibun"}, {"param3", "영등포"}},
                     office_->db_server());
  ASSERT_TRUE(towns.Succeeded());
  ReplyRows rows = towns.Rows("rows");
  // Without this an empty list would pass, because the loop would check nothing.
  ASSERT_GT(rows.size(), 0u);
  std::string dong;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Text("sido"), "서울특별시");
    EXPECT_EQ(rows[i].Text("gugun"), "영등포구");
    // These members are only read; their values are not compared.
    for (const char* name : {"ri", "admsrl", "code", "dongsrl"}) rows[i].Text(name);
    if (rows[i].Text("dong") == "여의도동") dong = "여의도동";
  }
  // The variable stays empty unless the list holds this town, which the address query below then
  // asks for.
  ASSERT_EQ(dong, "여의도동");

  Reply addresses = Send("addresslist",
                         {{"param1", "demo"},
                          {"param2", "jibun"},
                          {"param3", "서울특별시"},
                          {"param4", "영등포구"},
                          {"param5", "여의도동"},
                          {"param6", ""}},
                         office_->db_server());
  ASSERT_TRUE(addresses.Succeeded());
  ReplyRows complexes = addresses.Rows("rows");
  ASSERT_GT(complexes.size(), 0u);
  for (std::size_t i = 0; i < complexes.size(); ++i) {
    EXPECT_FALSE(Trim(complexes[i].Text("apt")).empty());
    complexes[i].Text("bunji");
  }
}

// The order matters. The zones are saved before their details, the fetches read what was saved,
// and the network pack's commands then list the lot-number data and add and remove registrations
// on top of it.
TEST_F(OfficeRoundTripTest, SaveThenFetchBothAddressSystemsAndAutoRegistration) {
  // Lot-number save: zones and groups, one batch of details, the last request.
  // Values carry "=", "%" and "+", which only arrive because they are encoded.
  Reply zones = Send("zoneaddresssave",
                     {{"param1", "demo"},
                      {"param6", "켈베인 데모점"},
                      {"param7", "127.0.0.1"},
                      {"param8",
                       "A0001|서울특별시 영등포구 여의도동|서울특별시|영등포구|여의도동|x||"
                       "A0002|경기도 양평군 양평읍 양근리|경기도|양평군|양평읍|양근리||"},
                      {"param10", "1|아파트||2|모텔/호텔||"}});
  ASSERT_TRUE(zones.Succeeded()) << zones.DecodedText();
  // Fields are split by "|" and each record ends in "||". This one reads as code JUA0001, dcode
  // 0001, daddr "공작 50%=반", dbunji 21-2 and gno 1, which the fetch below has to return.
  Reply batch = Send("zonedetailsave", {{"param1", "demo"},
                                        {"param7", "127.0.0.1"},
                                        {"param9", "JUA0001|0001|공작 50%=반|21-2|1||"}});
  ASSERT_EQ(Trim(batch.Text("results")), "1") << batch.DecodedText();
  // This request differs from the batch before it by carrying param6. Its detail is added to the
  // first one, as the fetch below finds two.
  Reply last = Send("zonedetailsave", {{"param1", "demo"},
                                       {"param6", "켈베인 데모점"},
                                       {"param7", "127.0.0.1"},
                                       {"param9", "JUA0001|0002|광장 1+1|28|0||"}});
  ASSERT_EQ(Trim(last.Text("results")), "1") << last.DecodedText();

  Reply lot = Send("zoneaddresslist", {{"param4", "demo"}});
  ASSERT_TRUE(lot.Succeeded(ResultsCheck::WholeNumber));
  ASSERT_EQ(lot.Rows("rows").size(), 2u);
  EXPECT_EQ(lot.Rows("rows")[1].Text("ri"), "양근리");
  // The reply carries three lists, each with its own count: records_detail belongs to rows_detail
  // and records_group to rows_group.
  ASSERT_EQ(lot.Int("records_detail"), 2);
  ReplyRows details = lot.Rows("rows_detail");
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].Text("daddr"), "공작 50%=반");
  EXPECT_EQ(details[1].Text("daddr"), "광장 1+1");
  // The code comes back with the "JU" it was saved with, although the zone itself is A0001.
  // Road-name details carry "RO" instead.
  EXPECT_EQ(details[0].Text("code"), "JUA0001");
  EXPECT_EQ(details[0].Text("dcode"), "0001");
  EXPECT_EQ(details[0].Text("dbunji"), "21-2");
  EXPECT_EQ(details[0].Text("gno"), "1");
  ASSERT_EQ(lot.Int("records_group"), 2);
  EXPECT_EQ(lot.Rows("rows_group")[1].Text("gname"), "모텔/호텔");

  // Road-name save: everything in one request, the details over six fields.
  Reply road =
      Send("kelvanesave", {{"param1", "demo"},
                           {"param6", "켈베인 데모점"},
                           {"param7", "127.0.0.1"},
                           {"param8", "A0001|경기도 양평군 양평읍|경기도|양평군|양평읍|x||"},
                           {"param10", "1|아파트||"},
                           {"param9", "ROA0001|0001|양평 단지|양평읍|양근로 10|12|1||"},
                           {"param11", ""},
                           {"param12", ""},
                           {"param13", ""},
                           {"param14", ""},
                           {"param15", ""}});
  ASSERT_EQ(Trim(road.Text("results")), "1") << road.DecodedText();
  Reply road_fetch = Send("kelvanelist", {{"param4", "demo"}});
  ASSERT_TRUE(road_fetch.Succeeded(ResultsCheck::WholeNumber));
  ReplyRows road_details = road_fetch.Rows("rows_detail");
  // The two lot-number details saved above must not show up here: the road-name fetch returns only
  // its own.
  ASSERT_EQ(road_details.size(), 1u);
  // A road-name record has seven fields where a lot-number record has five: "양평읍" is ddong, "양근로
  // 10" is dnewdong and "12" is dnewbunji.
  EXPECT_EQ(road_details[0].Text("daddr"), "양평 단지");
  EXPECT_EQ(road_details[0].Text("ddong"), "양평읍");
  EXPECT_EQ(road_details[0].Text("dnewdong"), "양근로 10");
  EXPECT_EQ(road_details[0].Text("dnewbunji"), "12");

  // The auto-registration dialog's commands, through the network pack's client.
  Reply masters = SendNetPack("zonemasterlist", {{"param4", "demo"}});
  ASSERT_TRUE(masters.Succeeded(ResultsCheck::AsReceived));
  // Still two zones, although the road-name save sent one: this command lists the lot-number
  // zones, which that save left alone.
  ASSERT_EQ(masters.Rows("rows").size(), 2u);
  EXPECT_EQ(masters.Rows("rows")[0].Text("addr"), "서울특별시 영등포구 여의도동");

  // The zone code is sent without "JU" and ends in "|", and it still finds both details stored
  // under JUA0001.
  Reply master_details = SendNetPack("zonedetaillist", {{"param4", "demo"}, {"param6", "A0001|"}});
  ASSERT_TRUE(master_details.Succeeded(ResultsCheck::AsReceived));
  ASSERT_EQ(master_details.Rows("rows_detail").size(), 2u);
  EXPECT_EQ(master_details.Rows("rows_detail")[0].Text("gno"), "1");
  EXPECT_EQ(master_details.Rows("rows_detail")[0].Text("dbunji"), "21-2");

  // The lot number comes first in these records and the name second, the reverse of the detail
  // save. "21-2|공작|1||28|광장|0||" is two records, so two rows are listed below.
  Reply saved = SendNetPack("jibunchangesave", {{"param4", "demo"},
                                                {"param6", "서울특별시"},
                                                {"param7", "영등포구"},
                                                {"param8", "여의도동"},
                                                {"param9", ""},
                                                {"param11", "21-2|공작|1||28|광장|0||"}});
  ASSERT_TRUE(saved.Succeeded(ResultsCheck::AsReceived)) << saved.DecodedText();
  Reply listed = SendNetPack("jibunchangelist", {{"param4", "demo"}, {"param6", ""}});
  ASSERT_TRUE(listed.Succeeded(ResultsCheck::AsReceived));
  ReplyRows registered = listed.Rows("rows");
  ASSERT_EQ(registered.size(), 2u);
  for (const char* name : {"dong", "ri", "apt", "bunji", "sido", "gugun"}) {
    registered[0].Text(name);
  }
  EXPECT_EQ(registered[0].Text("dong"), "여의도동");

  // The record names sido, gugun, dong, ri and the lot number. "x" fills the place of a missing
  // ri, as in the zone save, and has to match the row saved with an empty param9.
  Reply removed = SendNetPack(
      "jibunchangedel", {{"param4", "demo"}, {"param11", "서울특별시|영등포구|여의도동|x|21-2||"}});
  ASSERT_TRUE(removed.Succeeded(ResultsCheck::AsReceived)) << removed.DecodedText();
  // Only lot 21-2 is removed; the row for lot 28 has to survive.
  EXPECT_EQ(
      SendNetPack("jibunchangelist", {{"param4", "demo"}, {"param6", ""}}).Rows("rows").size(), 1u);
  // SendNetPack does not look at the messages itself, so this covers its calls as well.
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(OfficeRoundTripTest, SignInRefusesAnUntrustedServer) {
  if (test::RunningUnderWine()) {
    // Wine's Schannel does not check a server's certificate against the
    // system's authorities (Windows does); only a named authority file is.
    GTEST_SKIP() << "Wine's Schannel checks no certificate without an authority file";
  }
  settings_.ca_file.clear();  // the server's authority is not in the system store
  TWebPost post(&ui_);
  PrepareRequest(post, settings_, "companyload", {{"param1", "demo"}, {"param2", "demo"}});
  // The form-post client reports the failure by returning false and showing one error box, where
  // the network pack's client would throw.
  EXPECT_FALSE(post.Post());
  // Stops the test here if there is no message, since the next line reads the first one.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].kind, MsgKind::Error);
}

}  // namespace
}  // namespace kelvane
