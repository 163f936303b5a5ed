// Sign-in against kelvane-office: companyload over the head-office HTTPS listener, login
// over the administrator-app HTTPS listener, refusals as the real servers give them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;

// Checks which sign-ins a running office process accepts and what its replies hold. Most tests
// build their fields with SignIn, post them to one listener and path, and pass the reply through
// Parse, which expects status 200 for refusals as well as successes. The tests of a suite on the
// fixture share one process, while those that need flags, a restart or certificates of their own
// start a separate one. The TLS tests build requests by hand to choose the authority file and the
// host name.
json Parse(const HttpReply& reply) {
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The test
  // goes on after a failure here, and json::parse throws if the body is not JSON, which also fails
  // the test.
  EXPECT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(reply.status, 200);
  return json::parse(reply.body);
}

FormFields SignIn(const std::string& command, const std::string& id, const std::string& password,
                  const std::string& key2 = OfficeProcess::Key2()) {
  return {{"key1", command}, {"key2", key2}, {"param1", id}, {"param2", password}};
}

class SignInTest : public ::testing::Test {
 protected:
  // Runs once for SignInTest and once for SignInRefusalTest, so each suite has its own process
  // behind the one static pointer.
  static void SetUpTestSuite() { office_ = new OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }
  static OfficeProcess* office_;
};
OfficeProcess* SignInTest::office_ = nullptr;

TEST_F(SignInTest, DemoAccountSignsInWithItsValues) {
  json reply = Parse(office_->Post(OfficeListener::kHeadOffice, office_path::kLoad,
                                   SignIn("companyload", "demo", "demo")));
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], "1");
  EXPECT_EQ(reply["serverdate"], OfficeProcess::Today());
  // at(0) throws when rows is missing or empty, which fails the test before any field is read.
  const json& row = reply["rows"].at(0);
  EXPECT_FALSE(row["level"].get<std::string>().empty());
  EXPECT_FALSE(row["company"].get<std::string>().empty());
  // Seven characters is the shortest dotted IPv4 address, such as 1.1.1.1.
  EXPECT_GE(row["changeip"].get<std::string>().size(), 7u);
  EXPECT_EQ(row["dbserver"], office_->db_server());
}

TEST_F(SignInTest, AdministratorSignsInForItsCenter) {
  json reply = Parse(
      office_->Post(OfficeListener::kAdmin, office_path::kAdmin, SignIn("login", "admin", "demo")));
  EXPECT_EQ(reply["results"], "1");
  const json& row = reply["rows"].at(0);
  // The id sent is "admin", so this value cannot be an echo of param1.
  EXPECT_EQ(row["centerid"], "demo");
  EXPECT_EQ(row["dbserver"], office_->db_server());
  EXPECT_GE(row["changeip"].get<std::string>().size(), 7u);
}

TEST_F(SignInTest, IdIsMatchedWithoutCaseAndBlanks) {
  json reply = Parse(office_->Post(OfficeListener::kHeadOffice, office_path::kLoad,
                                   SignIn("companyload", " DeMo ", "demo")));
  EXPECT_EQ(reply["results"], "1");
}

struct Refused {
  const char* name;
  OfficeListener listener;
  const char* path;
  const char* command;
  const char* id;
  const char* password;
  // Passed to Key2. With 0 the key is valid and the case must be refused for another reason; any
  // other value makes the key wrong.
  long long key2_offset;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class SignInRefusalTest : public SignInTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(SignInRefusalTest, RefusedWithMessageAndServerDate) {
  const Refused& c = GetParam();
  json reply = Parse(office_->Post(
      c.listener, c.path, SignIn(c.command, c.id, c.password, OfficeProcess::Key2(c.key2_offset))));
  // Any value but "1" counts as a refusal, even a missing field, which reads as null.
  EXPECT_NE(reply["results"], "1");
  EXPECT_EQ(reply["records"], "0");
  // Checked first, because converting a missing msg to a string would throw.
  ASSERT_TRUE(reply.contains("msg"));
  const std::string msg = reply["msg"];
  EXPECT_FALSE(msg.empty());
  // UTF-8 Hangul begins with 0xEA to 0xED. For an empty message msg[0] is the terminating zero, so
  // this fails without reading out of bounds.
  EXPECT_GE(static_cast<unsigned char>(msg[0]), 0xE0) << "expected a Korean message: " << msg;
  EXPECT_EQ(reply["serverdate"], OfficeProcess::Today());
  // Holds only while nothing above looks up "rows" with [], which would insert the key into this
  // non-const object.
  EXPECT_FALSE(reply.contains("rows"));
}

// Several cases carry good credentials and are refused for where they go: a shop id on the
// administrator listener, an administrator id at the head office, a sign-in over plain HTTP, and
// login on the head-office path. The keys of yesterday and tomorrow come with the right password,
// so a key that is off by one either way must not pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInRefusalTest,
    ::testing::Values(Refused{"WrongPassword", OfficeListener::kHeadOffice, office_path::kLoad,
                              "companyload", "demo", "wrong", 0},
                      Refused{"UnknownId", OfficeListener::kHeadOffice, office_path::kLoad,
                              "companyload", "nobody", "demo", 0},
                      Refused{"EmptyPassword", OfficeListener::kHeadOffice, office_path::kLoad,
                              "companyload", "demo", "", 0},
                      Refused{"KeyOfYesterday", OfficeListener::kHeadOffice, office_path::kLoad,
                              "companyload", "demo", "demo", -1},
                      Refused{"KeyOfTomorrow", OfficeListener::kHeadOffice, office_path::kLoad,
                              "companyload", "demo", "demo", 1},
                      Refused{"AdminWrongPassword", OfficeListener::kAdmin, office_path::kAdmin,
                              "login", "admin", "wrong", 0},
                      Refused{"ShopIdOnAdminServer", OfficeListener::kAdmin, office_path::kAdmin,
                              "login", "demo", "demo", 0},
                      Refused{"AdminIdOnHeadOffice", OfficeListener::kHeadOffice,
                              office_path::kLoad, "companyload", "admin", "demo", 0},
                      Refused{"AdminWrongKey2", OfficeListener::kAdmin, office_path::kAdmin,
                              "login", "admin", "demo", 5},
                      Refused{"SignInOverPlainHttp", OfficeListener::kHttp, office_path::kLoad,
                              "companyload", "demo", "demo", 0},
                      Refused{"LoginOnHeadOfficePath", OfficeListener::kHeadOffice,
                              office_path::kLoad, "login", "admin", "demo", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTest, PasswordsNeverReachTheLog) {
  // Unlike "demo", which is also an account id, this text can reach the log only as a password. It
  // is wrong for both accounts, so refused sign-ins are what is covered here.
  const std::string secret = "Sekret-Pa55word";
  office_->Post(OfficeListener::kHeadOffice, office_path::kLoad,
                SignIn("companyload", "demo", secret));
  office_->Post(OfficeListener::kAdmin, office_path::kAdmin, SignIn("login", "admin", secret));
  const std::string log = office_->log();
  // Shows that requests are logged at all; with an empty log the next check would prove nothing.
  EXPECT_NE(log.find("key1=companyload"), std::string::npos) << log;
  EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST(SignInKey2, OffsetIsAddedToTheDate) {
  OfficeProcess office({"--key2-offset", "1234"});
  auto results = [&](long long offset) {
    return Parse(
        office.Post(OfficeListener::kHeadOffice, office_path::kLoad,
                    SignIn("companyload", "demo", "demo", OfficeProcess::Key2(offset))))["results"];
  };
  EXPECT_EQ(results(1234), "1");
  // The flag moves the accepted key and does not add a second one: today's key without the 1234 is
  // refused.
  EXPECT_EQ(results(0), "0");
}

TEST(SignInPassword, DemoPasswordFlagAppliesAndSurvivesRestart) {
  OfficeProcess office({"--demo-password", "first-secret"});
  auto results = [&](const std::string& password) {
    return Parse(office.Post(OfficeListener::kHeadOffice, office_path::kLoad,
                             SignIn("companyload", "demo", password)))["results"];
  };
  EXPECT_EQ(results("first-secret"), "1");
  EXPECT_EQ(results("demo"), "0");
  // The second start must take the password of its own flag, and the first one must stop working.
  office.Restart({"--demo-password", "second-secret"});
  EXPECT_EQ(results("second-secret"), "1");
  EXPECT_EQ(results("first-secret"), "0");
  // This password was given both on the command line and in a request, and neither may leave it in
  // the log.
  EXPECT_EQ(office.log().find("second-secret"), std::string::npos);
}

TEST(SignInTls, CertificateNamesAreChecked) {
  // Issued for another name only: reaching the server as 127.0.0.1 must fail the host-name
  // check, reaching it under that name must pass.
  OfficeProcess office({"--cert-hostname", "office.kelvane.test"});
  const std::string body = FormEncode(SignIn("companyload", "demo", "demo"));
  // The right authority is supplied, so the host name is the only thing left to fail on.
  HttpReply by_address = PostForm(office.https_url() + office_path::kLoad, body, office.ca_path());
  EXPECT_FALSE(by_address.ok());

  HttpRequest by_name;
  by_name.url =
      "https://office.kelvane.test:" + std::to_string(office.https_port()) + office_path::kLoad;
  by_name.body = body;
  by_name.ca = office.ca_path();
  // Maps the name to the local address without DNS. Name and port must be those of the URL, or the
  // entry does not apply to the request.
  by_name.resolve = "office.kelvane.test:" + std::to_string(office.https_port()) + ":127.0.0.1";
  HttpReply reply = Send(by_name);
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(json::parse(reply.body)["results"], "1");
}

TEST(SignInTls, UntrustedWithoutTheCa) {
  OfficeProcess office;
  HttpRequest request;
  request.url = office.https_url() + office_path::kLoad;
  request.body = FormEncode(SignIn("companyload", "demo", "demo"));
  // Names a file that does not exist, so the client has no authority to check the server's
  // certificate against.
  request.ca = office.folder() / "no-such-ca.pem";
  EXPECT_FALSE(Send(request).ok());
  // The CA stays the same across restarts, so a client keeps trusting it.
  std::ifstream before_file(office.ca_path());
  // Read in full before the restart, which could write the file anew; afterwards it is opened
  // again.
  std::string before((std::istreambuf_iterator<char>(before_file)), {});
  office.Restart();
  std::ifstream after_file(office.ca_path());
  std::string after((std::istreambuf_iterator<char>(after_file)), {});
  EXPECT_EQ(before, after);
  // Equal files do not show that the server still works with this authority; a sign-in over HTTPS
  // after the restart does.
  EXPECT_EQ(Parse(office.Post(OfficeListener::kHeadOffice, office_path::kLoad,
                              SignIn("companyload", "demo", "demo")))["results"],
            "1");
}

}  // namespace
}  // namespace kelvane::test
