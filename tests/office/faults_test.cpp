// The --fault switches of kelvane-office: each one yields the broken reply it names, for
// every command or for the one named after the colon.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;

// A valid search that finds towns when no fault is set. Several checks below need its rows, for
// example to show that "records" contradicts them.
FormFields Search() {
  return {{"key1", "gugunlist"},
          {"key2", OfficeProcess::Key2()},
          {"param1", "demo"},
          {"param2", "jibun"},
          {"param3", "영등포"}};
}

FormFields FetchLotNumber() {
  return {{"key1", "zoneaddresslist"}, {"key2", OfficeProcess::Key2()}, {"param4", "demo"}};
}

// The default timeout is far longer than the delays used in this file, so only the calls that pass
// a shorter one can run out of time.
HttpReply AskSearch(const OfficeProcess& office, long timeout_ms = 10000) {
  return office.Post(OfficeListener::kHttp, office_path::kAddressDb, Search(), timeout_ms);
}

// Tests the syntax without throwing, so it can be used on empty and broken bodies alike.
bool IsJson(const std::string& body) { return json::accept(body); }

// A fault and what it looks like to a client. The check is applied to the search reply and, except
// for "hang", to the sign-in reply too, so it may rely only on what both have in common.
struct FaultCase {
  const char* name;
  std::vector<std::string> flags;
  std::function<void(const HttpReply&)> check;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// Each case starts its own office with its own flags, since the fault is chosen on the command
// line and holds for the life of the process.
TEST_P(FaultTest, ReplyIsBrokenAsNamed) {
  const FaultCase& c = GetParam();
  OfficeProcess office(c.flags);
  c.check(AskSearch(office, 3000));
  // A fault for every command also breaks the sign-in over HTTPS.
  if (c.name != std::string("hang")) {
    HttpReply sign_in = office.Post(OfficeListener::kHeadOffice, office_path::kLoad,
                                    {{"key1", "companyload"},
                                     {"key2", OfficeProcess::Key2()},
                                     {"param1", "demo"},
                                     {"param2", "demo"}},
                                    3000);
    c.check(sign_in);
  }
}

// For faults that leave the reply well formed and change only its content. The two expectations do
// not stop the function, but a body that is not JSON makes the parse throw and so fails the test.
json ParseOk(const HttpReply& reply) {
  EXPECT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(reply.status, 200);
  return json::parse(reply.body);
}

// The case names differ from the flags because a test name cannot contain a hyphen. In the flags
// for a fixed result or count, the value follows the hyphen: results-0 gives "0", and results--1
// gives "-1".
INSTANTIATE_TEST_SUITE_P(
    Switches, FaultTest,
    ::testing::Values(FaultCase{"html500",
                                {"--fault", "html500"},
                                [](const HttpReply& r) {
                                  ASSERT_TRUE(r.ok()) << r.error;
                                  // The transfer itself succeeds. A client that looks only at the
                                  // transport would take this page for a reply.
                                  EXPECT_EQ(r.status, 500);
                                  EXPECT_NE(r.body.find("<html"), std::string::npos);
                                  EXPECT_FALSE(IsJson(r.body));
                                }},
                      FaultCase{"notjson",
                                {"--fault", "notjson"},
                                [](const HttpReply& r) {
                                  ASSERT_TRUE(r.ok()) << r.error;
                                  EXPECT_EQ(r.status, 200);
                                  EXPECT_FALSE(r.body.empty());
                                  // Status 200 and a body that is not empty, so nothing but
                                  // parsing reveals the fault.
                                  EXPECT_FALSE(IsJson(r.body));
                                }},
                      FaultCase{"truncated",
                                {"--fault", "truncated"},
                                [](const HttpReply& r) {
                                  ASSERT_TRUE(r.ok()) << r.error;
                                  EXPECT_EQ(r.status, 200);
                                  // The body starts like a proper reply and then stops, yet the
                                  // HTTP transfer is complete. In the "cut" case below it is the
                                  // transfer that breaks off.
                                  EXPECT_EQ(r.body.rfind("{\"results\":\"", 0), 0u) << r.body;
                                  EXPECT_FALSE(IsJson(r.body));
                                }},
                      FaultCase{"cut",
                                {"--fault", "cut"},
                                [](const HttpReply& r) {
                                  EXPECT_FALSE(r.ok()) << "the transfer must end early";
                                  // Whatever part of the body arrived before the break must not
                                  // pass for a whole reply.
                                  EXPECT_FALSE(IsJson(r.body));
                                }},
                      FaultCase{"hang",
                                {"--fault", "hang"},
                                [](const HttpReply& r) {
                                  EXPECT_FALSE(r.ok());
                                  // Status 0 means that no response line was received before the
                                  // timeout of three seconds.
                                  EXPECT_EQ(r.status, 0);
                                  EXPECT_TRUE(r.body.empty());
                                }},
                      FaultCase{"results0",
                                {"--fault", "results-0"},
                                [](const HttpReply& r) { EXPECT_EQ(ParseOk(r)["results"], "0"); }},
                      FaultCase{"results2records0",
                                {"--fault", "results-2-records-0"},
                                [](const HttpReply& r) {
                                  json reply = ParseOk(r);
                                  // Neither the "1" of a success nor the "0" of a refusal,
                                  // together with a count of zero.
                                  EXPECT_EQ(reply["results"], "2");
                                  EXPECT_EQ(reply["records"], "0");
                                }},
                      FaultCase{"resultsMinus1",
                                {"--fault", "results--1"},
                                [](const HttpReply& r) { EXPECT_EQ(ParseOk(r)["results"], "-1"); }},
                      FaultCase{"records0",
                                {"--fault", "records-0"},
                                [](const HttpReply& r) {
                                  json reply = ParseOk(r);
                                  EXPECT_EQ(reply["results"], "1");
                                  EXPECT_EQ(reply["records"], "0");
                                  // The count says zero while the rows are still present, so a
                                  // client that trusts the count and one that walks the rows come
                                  // to different results.
                                  EXPECT_FALSE(reply["rows"].empty());
                                }},
                      FaultCase{"records5",
                                {"--fault", "records-5"},
                                [](const HttpReply& r) {
                                  json reply = ParseOk(r);
                                  EXPECT_EQ(reply["records"], "5");
                                  // The count is false only as long as the real number of rows is
                                  // not five, which depends on the catalogue data and on the
                                  // sign-in reply.
                                  EXPECT_NE(reply["rows"].size(), 5u);
                                }},
                      FaultCase{"numbers",
                                {"--fault", "numbers"},
                                [](const HttpReply& r) {
                                  json reply = ParseOk(r);
                                  // Normally these fields are strings. The values stay correct, as
                                  // the comparisons with 1 and with the row count show; only the
                                  // JSON type changes.
                                  EXPECT_TRUE(reply["results"].is_number());
                                  EXPECT_EQ(reply["results"], 1);
                                  EXPECT_TRUE(reply["records"].is_number());
                                  EXPECT_EQ(reply["records"], reply["rows"].size());
                                }},
                      FaultCase{"rowsEmpty",
                                {"--fault", "rows-empty"},
                                [](const HttpReply& r) {
                                  json reply = ParseOk(r);
                                  EXPECT_EQ(reply["results"], "1");
                                  // The reverse of the "records-0" case: the count still announces
                                  // rows, but the list is empty.
                                  EXPECT_NE(reply["records"], "0");
                                  EXPECT_TRUE(reply["rows"].empty());
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The delay is given in milliseconds and comes before an otherwise normal reply, so the content is
// checked as well as the time.
TEST(FaultSlow, AnswersAfterTheDelay) {
  OfficeProcess office({"--fault", "slow", "--fault-delay-ms", "600"});
  const auto started = std::chrono::steady_clock::now();
  HttpReply reply = AskSearch(office);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(ParseOk(reply)["results"], "1");
  EXPECT_GE(waited, std::chrono::milliseconds(600));
  // A client that waits less than the delay times out.
  EXPECT_FALSE(AskSearch(office, 200).ok());
}

// Unlike "slow", data flow during the whole delay. This separates a limit on the total time from a
// limit on silence between two pieces.
TEST(FaultDrip, TheWholeReplyComesSpreadOverTheDelay) {
  OfficeProcess office({"--fault", "drip", "--fault-delay-ms", "1000"});
  const auto started = std::chrono::steady_clock::now();
  HttpReply reply = AskSearch(office);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(ParseOk(reply)["results"], "1");
  // A hundred pieces, each after a hundredth of the delay.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  // A client that waits less than the delay for the whole reply times out.
  EXPECT_FALSE(AskSearch(office, 300).ok());
}

// Two faults are active at once, each tied to its own command. A command named by neither must be
// answered normally.
TEST(FaultLimited, OnlyTheNamedCommandIsBroken) {
  OfficeProcess office({"--fault", "notjson:zoneaddresslist", "--fault", "records-0:gugunlist"});
  HttpReply fetch = office.Post(OfficeListener::kHttp, office_path::kLoad, FetchLotNumber());
  ASSERT_TRUE(fetch.ok());
  EXPECT_FALSE(IsJson(fetch.body));
  json search = ParseOk(AskSearch(office));
  // Only the count is altered for this command; if the other fault applied here too, the body
  // could not be parsed.
  EXPECT_EQ(search["results"], "1");
  EXPECT_EQ(search["records"], "0");
  // This request uses the same path as the broken fetch and differs in key1, so the fault is
  // selected by the command and not by the address.
  json kelvane = ParseOk(
      office.Post(OfficeListener::kHttp, office_path::kLoad,
                  {{"key1", "kelvanelist"}, {"key2", OfficeProcess::Key2()}, {"param4", "demo"}}));
  EXPECT_EQ(kelvane["results"], "1");
}

// The fault has to take effect instead of the save, not merely change the reply after it. The two
// requests that follow show this from both sides.
TEST(FaultLimited, ARefusedSaveChangesNothing) {
  OfficeProcess office({"--fault", "results-0:zoneaddresssave"});
  json zone = ParseOk(office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                  {{"key1", "zoneaddresssave"},
                                   {"key2", OfficeProcess::Key2()},
                                   {"param1", "demo"},
                                   {"param6", "d"},
                                   {"param7", "127.0.0.1"},
                                   {"param8", "A0001|a|서울특별시|영등포구|여의도동|x||"},
                                   {"param10", ""}}));
  EXPECT_EQ(zone["results"], "0");
  // Well formed and marked as last by param6, so it would complete an upload if the refused
  // request had opened one.
  json last = ParseOk(office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                  {{"key1", "zonedetailsave"},
                                   {"key2", OfficeProcess::Key2()},
                                   {"param1", "demo"},
                                   {"param6", "d"},
                                   {"param7", "127.0.0.1"},
                                   {"param9", ""}}));
  EXPECT_EQ(last["results"], "0");  // no upload was opened
  json fetched = ParseOk(office.Post(OfficeListener::kHttp, office_path::kLoad, FetchLotNumber()));
  EXPECT_EQ(fetched["records"], "0");
}

// Two faults on the same command add up: the lists are emptied and the counts become numbers. The
// saves are other commands, so their "results" is still the string "1".
TEST(FaultLimited, FetchRepliesLoseTheirRowsAndCarryNumbers) {
  OfficeProcess office(
      {"--fault", "rows-empty:zoneaddresslist", "--fault", "numbers:zoneaddresslist"});
  ASSERT_EQ(ParseOk(office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                {{"key1", "zoneaddresssave"},
                                 {"key2", OfficeProcess::Key2()},
                                 {"param1", "demo"},
                                 {"param6", "d"},
                                 {"param7", "127.0.0.1"},
                                 {"param8", "A0001|a|서울특별시|영등포구|여의도동|x||"},
                                 {"param10", "1|아파트||"}}))["results"],
            "1");
  ASSERT_EQ(ParseOk(office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                {{"key1", "zonedetailsave"},
                                 {"key2", OfficeProcess::Key2()},
                                 {"param1", "demo"},
                                 {"param6", "d"},
                                 {"param7", "127.0.0.1"},
                                 {"param9", "JUA0001|0001|공작|21-2|1||"}}))["results"],
            "1");
  // One zone, one detail and one group were saved, so each count is 1 although its list is empty.
  // The counts therefore describe the stored data and not the rows in the reply.
  json fetched = ParseOk(office.Post(OfficeListener::kHttp, office_path::kLoad, FetchLotNumber()));
  EXPECT_EQ(fetched["results"], 1);
  EXPECT_EQ(fetched["records"], 1);
  EXPECT_EQ(fetched["records_detail"], 1);
  EXPECT_EQ(fetched["records_group"], 1);
  EXPECT_TRUE(fetched["rows"].empty());
  EXPECT_TRUE(fetched["rows_detail"].empty());
  EXPECT_TRUE(fetched["rows_group"].empty());
}

// Update files are fetched with GET and have no command field, so the word "update" takes the
// place of the command after the colon.
TEST(FaultLimited, UpdateFilesCanFailAlone) {
  OfficeProcess office({"--fault", "html500:update"});
  // The stream is a temporary and is closed at the end of the statement, so the file is complete
  // on disk before the request. As the file exists, the 500 comes from the fault and not from a
  // missing file.
  std::ofstream(office.update_dir() / "kelvane.inf") << "[update]\n";
  HttpRequest get;
  get.method = "GET";
  get.url = office.http_url() + office_path::kUpdate + "kelvane.inf";
  HttpReply file = Send(get);
  ASSERT_TRUE(file.ok()) << file.error;
  EXPECT_EQ(file.status, 500);
  // The search has to work in the same process, which shows that the fault stays with the files.
  EXPECT_EQ(ParseOk(AskSearch(office))["results"], "1");
}

// One file name is the beginning of the other, so the fault must match the whole name. A match by
// prefix would break kelvane.inf as well.
TEST(FaultLimited, OneUpdateFileCanFailAlone) {
  OfficeProcess office({"--fault", "html500:update/kelvane"});
  std::ofstream(office.update_dir() / "kelvane.inf") << "[update]\n";
  std::ofstream(office.update_dir() / "kelvane") << "program\n";
  const auto get = [&](const char* name) {
    HttpRequest request;
    request.method = "GET";
    request.url = office.http_url() + office_path::kUpdate + name;
    return Send(request);
  };
  const HttpReply control = get("kelvane.inf");
  ASSERT_TRUE(control.ok()) << control.error;
  EXPECT_EQ(control.status, 200);
  // The body is compared too, because a status of 200 alone would not show that the file arrived
  // unchanged.
  EXPECT_EQ(control.body, "[update]\n");
  const HttpReply program = get("kelvane");
  ASSERT_TRUE(program.ok()) << program.error;
  EXPECT_EQ(program.status, 500);
}

// Each value is wrong in its own way: an unknown fault, a known fault for an unknown command,
// "results-" and "records-" without a value, and "update/" without a file name. The office must
// refuse to start, which the constructor reports as a runtime_error, so a misspelt switch cannot
// let a test run without its fault.
TEST(FaultFlags, UnknownFaultsStopTheStart) {
  for (const char* def :
       {"explode", "notjson:nosuchcommand", "results-", "records-", "drip:update/"}) {
    EXPECT_THROW(OfficeProcess({"--fault", def}), std::runtime_error) << def;
  }
}

}  // namespace
}  // namespace kelvane::test
