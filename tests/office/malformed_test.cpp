// Bad input to kelvane-office gets a refusal (results "0" with a message, or an HTTP
// error status), never a crash: the server answers normally afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;

// Sends malformed, oversized and misdirected requests to a running office process and checks how
// each is refused, along with some odd inputs that must be accepted. The tests of a suite on this
// fixture share one process with a body limit of 65536 bytes. After each of them the fixture posts
// a valid address search, which ties lasting damage to the test that just ran. The update-folder
// test starts a process of its own, and the command-line test runs the program through a shell.
class MalformedTest : public ::testing::Test {
 protected:
  // Runs once for each suite, so the plain and the parameterized tests get a process each. The
  // limit lies between the two long values sent below, 60000 and 70000 bytes.
  static void SetUpTestSuite() { office_ = new OfficeProcess({"--max-body-bytes", "65536"}); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }
  void TearDown() override {
    // Whatever came before, the server still answers.
    HttpReply reply = office_->Post(OfficeListener::kHttp, office_path::kAddressDb,
                                    {{"key1", "gugunlist"},
                                     {"key2", OfficeProcess::Key2()},
                                     {"param1", "demo"},
                                     {"param2", "jibun"},
                                     {"param3", "고양"}});
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(json::parse(reply.body)["results"], "1");
  }
  static OfficeProcess* office_;
};
OfficeProcess* MalformedTest::office_ = nullptr;

struct BodyCase {
  const char* name;
  const char* path;
  // Owned, because most bodies are concatenated and a pointer into such a temporary would dangle
  // by the time the test runs.
  std::string body;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class MalformedBodyTest : public MalformedTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(MalformedBodyTest, RefusedWithAKoreanMessage) {
  const BodyCase& c = GetParam();
  HttpReply reply = PostForm(office_->http_url() + c.path, c.body);
  ASSERT_TRUE(reply.ok()) << reply.error;
  // These refusals arrive with HTTP status 200, so only the JSON fields tell them from a success.
  EXPECT_EQ(reply.status, 200);
  json parsed = json::parse(reply.body);
  EXPECT_EQ(parsed["results"], "0");
  EXPECT_EQ(parsed["records"], "0");
  const std::string msg = parsed["msg"];
  ASSERT_FALSE(msg.empty());
  // Hangul syllables take three bytes in UTF-8 and begin with 0xEA to 0xED, so a message that
  // begins with ASCII fails here. Without the cast, a signed char would make those lead bytes
  // negative and fail good messages.
  EXPECT_GE(static_cast<unsigned char>(msg[0]), 0xE0) << msg;
  EXPECT_EQ(parsed["serverdate"], OfficeProcess::Today());
}

const std::string kKey2 = OfficeProcess::Key2();
// Ends at an open "param3=", so that a case appends its own value.
const std::string kSearch = "&param1=demo&param2=jibun&param3=";

// Bodies are written as form text, which lets a case hold bytes and escapes that encoding a field
// list would not produce. 0xFF and 0xFE occur nowhere in UTF-8, 0xBF cannot begin a character, and
// C0 AF spells "/" (0x2F) in two bytes where UTF-8 allows only the one-byte form.
// CommandOnAnotherPath sends a well-formed search that is refused for its path alone.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedBodyTest,
    ::testing::Values(
        BodyCase{"Empty", office_path::kAddressDb, ""},
        BodyCase{"NoKey1", office_path::kAddressDb, "key2=" + kKey2 + kSearch + "a"},
        BodyCase{"UnknownCommand", office_path::kAddressDb, "key1=dropall&key2=" + kKey2},
        BodyCase{"CommandOnAnotherPath", office_path::kLoad,
                 "key1=gugunlist&key2=" + kKey2 + kSearch + "a"},
        BodyCase{"NoKey2", office_path::kAddressDb, "key1=gugunlist" + kSearch + "a"},
        BodyCase{"Key2NotANumber", office_path::kAddressDb, "key1=gugunlist&key2=abc" + kSearch},
        BodyCase{"Key2AsDate", office_path::kAddressDb,
                 "key1=gugunlist&key2=" + OfficeProcess::Today() + kSearch + "a"},
        BodyCase{"RawInvalidUtf8", office_path::kAddressDb,
                 "key1=gugunlist&key2=" + kKey2 + kSearch + "\xFF\xFE"},
        BodyCase{"Cp949Bytes", office_path::kAddressDb,
                 "key1=gugunlist&key2=" + kKey2 + kSearch + "%BF%B5%B5%EE%C6%F7"},
        BodyCase{"OverlongUtf8", office_path::kAddressDb,
                 "key1=gugunlist&key2=" + kKey2 + kSearch + "%C0%AF"},
        BodyCase{"UnknownAccount", office_path::kAddressDb,
                 "key1=gugunlist&key2=" + kKey2 + "&param1=nobody&param2=jibun&param3=a"},
        BodyCase{"DetailListWithoutCodes", office_path::kLoad,
                 "key1=zonedetaillist&key2=" + kKey2 + "&param4=demo&param6=|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MalformedTest, WrongMethodsAndPaths) {
  struct Case {
    const char* method;
    std::string path;
    long status;
  };
  const Case cases[] = {{"GET", office_path::kAddressDb, 405},
                        {"PUT", office_path::kEdit, 405},
                        {"DELETE", office_path::kEdit2, 405},
                        {"POST", "/no/such/page.asp", 404},
                        {"GET", "/", 404}};
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = c.method;
    request.url = office_->http_url() + c.path;
    HttpReply reply = Send(request);
    // ok() is about delivery and holds for a 404 or 405 too, so the status is checked separately.
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
  }
}

TEST_F(MalformedTest, BodiesOverTheLimitAreRefused) {
  // The value alone exceeds 65536 bytes, whatever the other fields add.
  std::string body = "key1=gugunlist&key2=" + kKey2 + kSearch + std::string(70000, 'a');
  HttpReply reply = PostForm(office_->http_url() + office_path::kAddressDb, body);
  // The client must receive a whole reply; a connection dropped halfway through the upload would
  // not do.
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(reply.status, 413);
}

TEST_F(MalformedTest, LongValuesWithinTheLimitAreAnswered) {
  std::string body = "key1=gugunlist&key2=" + kKey2 + kSearch + std::string(60000, 'a');
  HttpReply reply = PostForm(office_->http_url() + office_path::kAddressDb, body);
  ASSERT_TRUE(reply.ok()) << reply.error;
  json parsed = json::parse(reply.body);
  EXPECT_EQ(parsed["results"], "1");
  // The value and the short fields before it stay under 65536 bytes. The search succeeds and finds
  // nothing, which differs from a refusal by results being "1".
  EXPECT_EQ(parsed["records"], "0");
}

// The value sent is "%25%zz%": "%25" decodes to one percent sign, while "%zz" and the last "%"
// stay as they are, which gives "%%zz%".
TEST_F(MalformedTest, StrayPercentSignsAreTakenLiterally) {
  // "%" not followed by two hex digits can only be a raw percent sign.
  std::string body = "key1=gugunlist&key2=" + kKey2 + kSearch + "%25%zz%";
  HttpReply reply = PostForm(office_->http_url() + office_path::kAddressDb, body);
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(json::parse(reply.body)["results"], "1");
}

TEST_F(MalformedTest, UnreadableSaveListsAreRefused) {
  // Only param8 changes between passes. Split at the bars, the lists have 3, 9, 6 and 8 parts, and
  // those of the third are all empty.
  for (const char* zones : {"A0001||", "A0001|a|b|c|d|e|f||", "|||||", "A0001|a|b|c|d|e||x"}) {
    HttpReply reply = office_->Post(OfficeListener::kHttp, office_path::kEdit2,
                                    {{"key1", "zoneaddresssave"},
                                     {"key2", kKey2},
                                     {"param1", "demo"},
                                     {"param6", "d"},
                                     {"param7", "127.0.0.1"},
                                     {"param8", zones},
                                     {"param10", ""}});
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(json::parse(reply.body)["results"], "0") << zones;
  }
}

TEST(UpdateFiles, ServedFromTheUpdateFolderOnly) {
  OfficeProcess office;
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // requested. The server is already running by then and must serve it without a restart.
  std::ofstream(office.update_dir() / "kelvane.inf", std::ios::binary) << "[update]\r\nver=1\r\n";
  std::filesystem::create_directories(office.update_dir() / "files");
  std::ofstream(office.update_dir() / "files" / "kelvane.bin", std::ios::binary)
      << std::string("\x00\x01\xFF", 3);
  auto get = [&](const std::string& path) {
    HttpRequest request;
    request.method = "GET";
    request.url = office.http_url() + path;
    // Keeps the client from resolving ".." itself. Otherwise "/smartupdate/kelvane/../office.db"
    // would leave as "/smartupdate/office.db" and the server would never see the climb.
    request.path_as_is = true;
    return Send(request);
  };
  HttpReply control = get("/smartupdate/kelvane/kelvane.inf");
  ASSERT_TRUE(control.ok()) << control.error;
  EXPECT_EQ(control.status, 200);
  EXPECT_EQ(control.body, "[update]\r\nver=1\r\n");
  HttpReply binary = get("/smartupdate/kelvane/files/kelvane.bin");
  EXPECT_EQ(binary.status, 200);
  // The length is given because the literal begins with a zero byte and would otherwise make an
  // empty string.
  EXPECT_EQ(binary.body, std::string("\x00\x01\xFF", 3));

  // A missing file, a folder, climbs written plainly, percent-encoded and from a subfolder, and a
  // path beside the update prefix all get the same 404.
  for (const char* path :
       {"/smartupdate/kelvane/missing.inf", "/smartupdate/kelvane/files",
        "/smartupdate/kelvane/../office.db", "/smartupdate/kelvane/%2e%2e/office.db",
        "/smartupdate/kelvane/files/../../office.db", "/smartupdate/other.inf"}) {
    HttpReply reply = get(path);
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.status, 404) << path;
  }
}

TEST(CommandLine, HelpDescribesEveryFlagAndBadFlagsFail) {
  auto run = [](const std::string& args, int& status) {
    // Merging stderr into the pipe finds the text whichever stream it is written to. The shell
    // also turns the '' of the last bad case into an empty argument.
    std::string command = std::string(KELVANE_OFFICE_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // The output is read to its end first, so the program cannot block on a full pipe. pclose
    // gives a wait status, not the bare exit code, so the checks only compare it with zero.
    status = pclose(pipe);
    return output;
  };
  int status = -1;
  const std::string help = run("--help", status);
  EXPECT_EQ(status, 0);
  for (const char* flag :
       {"--http-port", "--https-port", "--admin-port", "--db", "--cert-dir", "--cert-hostname",
        "--data", "--update-dir", "--key2-offset", "--demo-password", "--fault", "--fault-delay-ms",
        "--max-body-bytes", "--help"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
  // An unknown flag, a port above 65535, a flag without its value, a word that is no flag, and an
  // empty password.
  for (const char* bad :
       {"--no-such-flag 1", "--http-port 70000", "--http-port", "stray", "--demo-password ''"}) {
    const std::string output = run(bad, status);
    EXPECT_NE(status, 0) << bad;
    EXPECT_NE(output.find("kelvane-office:"), std::string::npos) << bad << ": " << output;
  }
}

}  // namespace
}  // namespace kelvane::test
