// Info.log as the head office's support desk reads it: each trouble the
// operator can phone about leaves its line there (the box they were shown,
// the server and the transport's error, a reply that could not be read), and
// no password ever reaches it.
#include <functional>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "login/loginf.h"
#include "support/loopback_port.h"

namespace kelvane::test {
namespace {

constexpr const char* kWrongPassword = "wrong-pass-7Qx";

class SupportLogTest : public ExchangeTest {
 protected:
  void AddZone() {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('JUSO', 'A0001', '서울특별시 종로구 청운동', '서울특별시', '종로구', '청운동')");
  }
  void SignIn(const std::string& password) {
    form().settings.head_https = office().https_url();
    Tloginf login(form());
    login.FormShow();
    login.txt_id = "demo";
    login.txt_pass = password;
    login.btn_loginClick();
  }
};

struct LogCase {
  const char* name;
  std::vector<std::string> office_faults;
  std::function<void()> act;
  // Each must be found in what the case added to Info.log.
  std::vector<std::string> lines;
};

TEST_F(SupportLogTest, EachTroubleLeavesItsLineAndNoPassword) {
  Timeouts().other_ms = 3000;
  AddZone();
  const RefusingLoopbackPort down;
  const std::string no_server = down.Url("http");
  const std::vector<LogCase> cases = {
      {"no server",
       {},
       [&] {
         form().settings.head_http = no_server;
         form().btn_send_jibunClick();
       },
       {"Transfer: " + no_server + "/appdata/kelvane/kelvaneedit2.asp: ",
        "MessageBox: [지번DB본사저장 오류] "}},
      {"refused save",
       {"--fault", "results-1-records-0:zoneaddresssave"},
       [this] { form().btn_send_jibunClick(); },
       {"MessageBox: [지번DB본사저장] 저장되지 않았습니다."}},
      {"unreadable reply",
       {"--fault", "notjson:zoneaddresslist"},
       [this] { form().btn_receive_jibunClick(); },
       {"/appdata/kelvane/kelvaneload.asp sent a reply that cannot be read (",
        "MessageBox: [지번DB가져오기] "}},
      {"unreadable save reply",
       {"--fault", "html500:zoneaddresssave"},
       [this] { form().btn_send_jibunClick(); },
       {"/appdata/kelvane/kelvaneedit2.asp sent a reply that cannot be read (",
        "MessageBox: [지번DB본사저장] 저장되지 않았습니다."}},
      {"wrong password", {}, [this] { SignIn(kWrongPassword); }, {"MessageBox: [사용인증] "}},
      {"unreadable sign-in reply",
       {"--fault", "notjson:companyload"},
       [this] { SignIn(kWrongPassword); },
       {"sent a reply that cannot be read ("}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    RestartOffice(c.office_faults);
    const std::size_t before = Log().size();
    c.act();
    const std::string added = Log().substr(before);
    for (const std::string& line : c.lines) {
      EXPECT_NE(added.find(line), std::string::npos) << line << "\nnot in:\n" << added;
    }
    // Two lines an entry: the time, then the message.
    EXPECT_TRUE(
        std::regex_search(added, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n")))
        << added;
  }
  EXPECT_EQ(Log().find(kWrongPassword), std::string::npos) << "a password reached Info.log";
}

}  // namespace
}  // namespace kelvane::test
