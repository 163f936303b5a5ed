// The sign-in dialog's handlers against a real kelvane-office: the remembered
// account in kelvane.ini, both kinds of account, every refusal and failure,
// the Enter keys, and the password that must never be kept.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/text.h"
#include "login_fixture.h"
#include "platform/file_system.h"
#include "support/loopback_peer.h"
#include "support/wine.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

// The whole text expected when the PC's date and the office's differ. It takes the place of the
// server's own message, so the two date tests below compare against it for right and wrong
// passwords alike.
constexpr const char* kCheckDate = "컴퓨터 날짜 확인 후 사용하세요.";

// One office serves a whole suite, while each test has a temporary folder of its own, so
// kelvane.ini never carries over from one test to the next. The office's log does grow across the
// suite: a test that counts requests has to compare with a count taken beforehand, not with zero.
class LoginTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once per suite, and the parameterised classes derived from LoginTest are
  // suites of their own. Each therefore starts its own office, and the matching teardown deletes
  // it before the next suite fills the same static pointer.
  static void SetUpTestSuite() { office_ = new OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  // Two Programs built in one test share this root. That is how a test plays a second start of the
  // program: what the first one wrote to kelvane.ini is what the next one reads.
  fs::path Root() const { return temp_.path() / "Toran"; }
  // Returned by value, so a test can change one server or path without touching what the other
  // tests get.
  Settings MakeSettings() const { return OfficeSettings(*office_, Root()); }

  // The office's own answer to a sign-in, for comparing the message shown.
  static std::string OfficeMessage(const std::string& command, const std::string& id,
                                   const std::string& password) {
    // Only "login" goes to the administrator listener and its path; another command, here
    // "companyload", goes to the head office. Port and path have to change together.
    const bool admin = command == "login";
    HttpReply reply = office_->Post(
        admin ? OfficeListener::kAdmin : OfficeListener::kHeadOffice,
        admin ? office_path::kAdmin : office_path::kLoad,
        {{"key1", command}, {"key2", OfficeProcess::Key2()}, {"param1", id}, {"param2", password}});
    EXPECT_TRUE(reply.ok()) << reply.error;
    // The message is cut out of the raw body without a JSON parser. In {"results":"0","msg":"x"}
    // the key starts at 15 and is 7 long, so the text begins at 22 and ends before the quote at
    // 23, giving "x". This relies on a reply with no blank after the colon and no escaped quote
    // inside the message.
    const std::string key = "\"msg\":\"";
    std::size_t at = reply.body.find(key);
    EXPECT_NE(at, std::string::npos) << reply.body;
    // EXPECT_NE records the failure but lets the function run on. Without this return, adding the
    // key's length to npos would wrap round and cut text from a meaningless place.
    if (at == std::string::npos) return {};
    at += key.size();
    return reply.body.substr(at, reply.body.find('"', at) - at);
  }

  static OfficeProcess* office_;
  TempDir temp_;
};
OfficeProcess* LoginTest::office_ = nullptr;

// With no settings file yet, FormShow itself has to write one holding an empty id and an unticked
// administrator box, and say nothing to the operator about it.
TEST_F(LoginTest, FirstStartCreatesTheSettingsFileAndFocusesTheIdBox) {
  Program program(MakeSettings());
  ASSERT_FALSE(fs::exists(program.main.settings.IniPath()));
  Tloginf login(program.main);
  login.FormShow();

  EXPECT_EQ(login.IniPath, Root() / "kelvane.ini");
  ASSERT_TRUE(fs::exists(login.IniPath));
  // The fallback "missing" tells an absent key from one that is present but empty; an empty
  // fallback would let both pass.
  EXPECT_EQ(program.Ini().Read("ON", "C_I", "missing"), "");
  EXPECT_EQ(program.Ini().Read("ON", "C_A", "missing"), "0");
  EXPECT_EQ(login.txt_id, "");
  EXPECT_EQ(login.txt_pass, "");
  EXPECT_FALSE(login.chk_adm_login);
  EXPECT_EQ(login.focus, LoginFocus::Id);
  EXPECT_TRUE(program.ui.messages.empty());
}

// The inner block ends the first Program before a second one starts on the same root. What the
// second knows of the account can then only come from files, not from memory.
TEST_F(LoginTest, OrdinarySignInSetsTheValuesAndRemembersTheTrimmedLowerCaseId) {
  {
    Program program(MakeSettings());
    Tloginf login(program.main);
    login.FormShow();
    // The trailing blank and the capital are both on purpose: "Demo " has to become "demo" in the
    // request, in UserId and in the remembered id.
    login.txt_id = "Demo ";
    login.txt_pass = OfficeProcess::kDemoPassword;
    login.btn_loginClick();

    EXPECT_TRUE(program.ui.messages.empty()) << program.ui.LastMessage().text;
    EXPECT_TRUE(login.Closed());
    EXPECT_EQ(program.main.LoginState, "T");
    EXPECT_EQ(program.main.UserId, "demo");
    // The demo account as the office keeps it.
    EXPECT_EQ(program.main.UserLevel, "1");
    EXPECT_EQ(program.main.Company, "켈베인 데모점");
    EXPECT_EQ(program.main.ChangeIp, "127.0.0.1");
    EXPECT_EQ(program.main.DbServer, office_->db_server());
    EXPECT_EQ(login.txt_pass, "") << "the password outlived the dialog";
    // The request's fields held the password too, so wiping the text box alone would not be
    // enough.
    EXPECT_EQ(login.WebPost1.Items.Count(), 0);

    const std::string ini = FileBytes(login.IniPath);
    // The id is kept UU-encoded, not as plain text, so the raw bytes of the file are searched for
    // the encoded form.
    EXPECT_NE(ini.find("C_I=" + UuEncode("demo")), std::string::npos) << ini;
    EXPECT_EQ(program.Ini().Read("ON", "C_A", ""), "0");
  }
  // The next start shows the id and waits for the password.
  Program next(MakeSettings());
  Tloginf login(next.main);
  // Set before FormShow to prove that showing the dialog clears the password box, rather than the
  // box merely being empty in a new object.
  login.txt_pass = "left over";
  login.FormShow();
  EXPECT_EQ(login.txt_id, "demo");
  EXPECT_EQ(login.txt_pass, "");
  EXPECT_EQ(login.focus, LoginFocus::Password);
  EXPECT_FALSE(login.chk_adm_login);
}

// The password travels only over TLS: a sign-in server set as http:// or as a
// bare host (whose port would decide) is refused before anything is sent, and
// the operator is told which setting to mend.
TEST_F(LoginTest, ASignInServerWithoutTlsIsRefusedAndSentNothing) {
  // One plain-text listener serves all three cases. It would answer and record a request if one
  // were sent, so its empty list at the end is evidence that nothing left the program.
  LoopbackPeer plain(LoopbackPeer::Mode::kReply, "{\"results\":\"0\",\"msg\":\"x\"}");
  struct Case {
    const char* name;
    bool admin;
    std::string server;
    const char* key;
  };
  // The last column is the settings key the message must name. A ticked administrator box makes
  // ADMIN_APP the server that counts; otherwise it is HEAD_HTTPS.
  const Case cases[] = {
      {"head office over http", false, plain.Url(), "HEAD_HTTPS="},
      {"head office as a bare host", false, plain.HostPort(), "HEAD_HTTPS="},
      {"administrator app over http", true, plain.Url(), "ADMIN_APP="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each case: just the one server under test is spoiled, and the other
    // addresses still point at the real office.
    Settings settings = MakeSettings();
    (c.admin ? settings.admin_app : settings.head_https) = c.server;
    Program program(settings);
    Tloginf login(program.main);
    login.FormShow();
    login.chk_adm_login = c.admin;
    login.txt_id = c.admin ? "admin" : "demo";
    login.txt_pass = OfficeProcess::kDemoPassword;
    login.btn_loginClick();
    EXPECT_NE(program.main.LoginState, "T");
    EXPECT_FALSE(login.Closed());
    ASSERT_EQ(program.ui.messages.size(), 1u);
    const std::string told = program.ui.LastMessage().text;
    EXPECT_NE(told.find("로그인 서버 주소가 https://로 시작하지 않아 아이디와 비밀번호를 보내지 "
                        "않았습니다."),
              std::string::npos)
        << told;
    // The key and the refused value must appear together as one piece, such as "HEAD_HTTPS="
    // followed by the address exactly as it was set, so the operator can find that entry.
    EXPECT_NE(told.find(std::string(c.key) + c.server), std::string::npos) << told;
  }
  // The streamed front() runs only when the check fails, which is when the list has an element to
  // show.
  EXPECT_TRUE(plain.Requests().empty()) << plain.Requests().front().line;
}

// An administrator signs in under one id but works as the centre the office names in its answer.
// That centre's id is what gets remembered, along with the tick, and the next start shows both.
TEST_F(LoginTest, AdministratorSignInRemembersTheCenterAndTicksTheBoxNextTime) {
  {
    Program program(MakeSettings());
    Tloginf login(program.main);
    login.FormShow();
    login.txt_id = " ADMIN";
    login.txt_pass = OfficeProcess::kDemoPassword;
    login.chk_adm_login = true;
    // The count is taken before the click because earlier tests of this suite have written to the
    // same log. Afterwards the expected total is passed as at_least, so the helper polls for up to
    // 40 times 50 ms, two seconds, until the new line has appeared.
    const int before = OfficeRequests(*office_, "login");
    login.btn_loginClick();

    EXPECT_TRUE(program.ui.messages.empty()) << program.ui.LastMessage().text;
    EXPECT_EQ(OfficeRequests(*office_, "login", before + 1), before + 1);
    EXPECT_TRUE(login.Closed());
    EXPECT_EQ(program.main.LoginState, "T");
    EXPECT_EQ(program.main.UserId, "demo");  // the centre's id, not the administrator's
    EXPECT_EQ(program.main.DbServer, office_->db_server());
    EXPECT_EQ(program.Ini().Read("ON", "C_I", ""), UuEncode("demo"));
    EXPECT_EQ(program.Ini().Read("ON", "C_A", ""), "1");
  }
  Program next(MakeSettings());
  Tloginf login(next.main);
  login.FormShow();
  EXPECT_EQ(login.txt_id, "demo");
  EXPECT_TRUE(login.chk_adm_login);
  EXPECT_EQ(login.focus, LoginFocus::Password);
}

// One way of leaving a box empty, with the warning and the focus it must lead to. The name becomes
// part of the test's name, so it has to be unique and made of letters and digits.
struct EmptyBox {
  const char* name;
  const char* id;
  const char* password;
  const char* warning;
  LoginFocus focus;
};

class LoginEmptyBoxTest : public LoginTest, public ::testing::WithParamInterface<EmptyBox> {};

// The empty boxes are caught before a request is built: the dialog stays open, LoginState stays
// empty and the office's count does not move.
TEST_P(LoginEmptyBoxTest, WarnsMovesTheFocusAndSendsNothing) {
  const EmptyBox& c = GetParam();
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = c.id;
  login.txt_pass = c.password;
  // FormShow has already put the focus on the id box. Resetting it makes the check below prove
  // that the warning moved the focus, not that it was there from the start.
  login.focus = LoginFocus::None;
  const int before = OfficeRequests(*office_, "companyload");
  login.btn_loginClick();

  ASSERT_EQ(program.ui.messages.size(), 1u);
  // A warning about a box has no caption and the Warning kind, which sets it apart from the
  // office's refusals, shown under their own caption as Information.
  EXPECT_EQ(program.ui.LastMessage().caption, "");
  EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Warning);
  EXPECT_EQ(program.ui.LastMessage().text, c.warning);
  EXPECT_EQ(login.focus, c.focus);
  EXPECT_FALSE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "");
  EXPECT_EQ(OfficeRequests(*office_, "companyload"), before);
}

// NothingAtAll fixes the order of the checks: with both boxes empty, the operator hears about the
// id first, and only once.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LoginEmptyBoxTest,
    ::testing::Values(
        EmptyBox{"NoId", "", "demo", "아이디를 입력하세요.", LoginFocus::Id},
        EmptyBox{"NothingAtAll", "", "", "아이디를 입력하세요.", LoginFocus::Id},
        EmptyBox{"NoPassword", "demo", "", "비밀번호를 입력하세요.", LoginFocus::Password},
        // The id test is on the text as typed: blanks pass it.
        EmptyBox{"BlankIdNoPassword", "   ", "", "비밀번호를 입력하세요.", LoginFocus::Password}),
    [](const auto& info) { return std::string(info.param.name); });

// An account the office turns down. The id is a std::string because one case builds it at run time
// from 5,000 characters; the administrator flag chooses which of the two servers is asked.
struct Refusal {
  const char* name;
  std::string id;
  const char* password;
  bool admin;
};

class LoginRefusedTest : public LoginTest, public ::testing::WithParamInterface<Refusal> {};

// The office dates its refusals today, as the PC does: its message is shown.
TEST_P(LoginRefusedTest, SameDateShowsTheServersMessage) {
  const Refusal& c = GetParam();
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = c.id;
  login.txt_pass = c.password;
  login.chk_adm_login = c.admin;
  login.btn_loginClick();

  ASSERT_EQ(program.ui.messages.size(), 1u);
  // The expected text comes from the office itself, asked with the id as the dialog would send it:
  // first through the Korean code page, then trimmed, then in lower case. The id "demo" plus a
  // character outside that page is thus asked for as "demo?".
  const std::string expected = OfficeMessage(c.admin ? "login" : "companyload",
                                             ToLowerAscii(Trim(ThroughCp949(c.id))), c.password);
  // Without this, an office answer that could not be read and an empty message on the screen would
  // count as equal.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(program.ui.LastMessage().caption, "사용인증");
  EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Information);
  EXPECT_EQ(program.ui.LastMessage().text, expected);
  EXPECT_FALSE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "");
  EXPECT_EQ(program.main.UserId, "");
  // FormShow created the key empty and the refusal must leave it so: an id is remembered only
  // after a sign-in that succeeded.
  EXPECT_EQ(program.Ini().Read("ON", "C_I", "missing"), "");
  EXPECT_EQ(login.txt_pass, c.password) << "the box keeps what was typed for another try";
  EXPECT_EQ(login.WebPost1.Items.Count(), 0) << "the request kept the password";
}

// Another day on the PC: key2 is wrong, and the office's date differs.
TEST_P(LoginRefusedTest, OtherDateShowsTheDateMessage) {
  const Refusal& c = GetParam();
  // Two days ahead is 172,800 seconds, enough to land on another calendar date whatever the hour
  // of the run. The clock is passed by reference and is declared before the Program so that it
  // outlives it.
  FixedClock tomorrow(std::time(nullptr) + 2 * 24 * 3600);
  Program program(MakeSettings(), tomorrow);
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = c.id;
  login.txt_pass = c.password;
  login.chk_adm_login = c.admin;
  login.btn_loginClick();

  ASSERT_EQ(program.ui.messages.size(), 1u);
  EXPECT_EQ(program.ui.LastMessage().caption, "사용인증");
  EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Information);
  // These accounts would be refused on the right date as well, yet the date message wins: while
  // the PC's date is wrong, the server's words would mislead the operator.
  EXPECT_EQ(program.ui.LastMessage().text, kCheckDate);
  EXPECT_FALSE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "");
}

// Each account runs through both tests above, once with the right date and once with a wrong one,
// which makes twelve tests from six rows.
INSTANTIATE_TEST_SUITE_P(
    Accounts, LoginRefusedTest,
    ::testing::Values(Refusal{"WrongPassword", "demo", "wrong", false},
                      Refusal{"UnknownId", "nobody", "demo", false},
                      Refusal{"AdministratorWrongPassword", "admin", "wrong", true},
                      // An ordinary account is no administrator.
                      Refusal{"OrdinaryIdAsAdministrator", "demo", "demo", true},
                      // Outside the Korean code page the id travels as "demo?".
                      Refusal{"IdOutsideTheCodePage", "demo\xF0\x9F\x98\x80", "demo", false},
                      Refusal{"VeryLongId", std::string(5000, 'd'), "demo", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The opposite direction, with a PC two days behind and an account that signs in elsewhere in this
// suite. Comparing the whole list of texts also proves that just one message was shown.
TEST_F(LoginTest, OtherDateRefusesEvenTheRightPassword) {
  FixedClock yesterday(std::time(nullptr) - 2 * 24 * 3600);
  Program program(MakeSettings(), yesterday);
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_EQ(program.ui.MessageTexts(), std::vector<std::string>{kCheckDate});
  EXPECT_EQ(program.main.LoginState, "");
}

// The four bytes at the end are one character in UTF-8, so they must arrive as a single question
// mark. The office's log is read instead of the message, because only the log shows the id that
// really travelled.
TEST_F(LoginTest, IdOutsideTheCodePageArrivesWithQuestionMarks) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.txt_id = "Demo\xF0\x9F\x98\x80";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_FALSE(login.Closed());
  const std::string log = office_->log();
  EXPECT_NE(log.find("id=demo?"), std::string::npos);
}

// Both boxes are filled, so a sign-in started by mistake would succeed and close the dialog. Enter
// in the id box may only move the focus, and keys other than Enter do nothing in either box.
TEST_F(LoginTest, EnterInTheIdBoxOnlyMovesToThePasswordBox) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  login.txt_pass = "demo";
  const int before = OfficeRequests(*office_, "companyload");

  login.txt_idKeyDown('A');
  EXPECT_EQ(login.focus, LoginFocus::Id);
  login.txt_idKeyDown(Tloginf::kEnterKey);
  EXPECT_EQ(login.focus, LoginFocus::Password);
  login.txt_passKeyDown('A');
  login.txt_passKeyDown(9);  // tab

  EXPECT_FALSE(login.Closed());
  EXPECT_TRUE(program.ui.messages.empty());
  EXPECT_EQ(OfficeRequests(*office_, "companyload"), before);
}

// The counterpart of the test above: in the password box Enter has the same effect as pressing the
// sign-in button.
TEST_F(LoginTest, EnterInThePasswordBoxSignsIn) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.txt_passKeyDown(Tloginf::kEnterKey);
  EXPECT_TRUE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "T");
}

// Quitting leaves "C" in LoginState, a success leaves "T", and closing the window leaves it empty.
// The caller can tell the three endings apart by this value alone, since Closed() is true for all
// of them.
TEST_F(LoginTest, QuitSetsTheStateAndWipesThePassword) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  login.txt_pass = "typed";
  login.btn_cancelClick();
  EXPECT_TRUE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "C");
  EXPECT_EQ(login.txt_pass, "");
  EXPECT_TRUE(program.ui.messages.empty());
}

TEST_F(LoginTest, ClosingTheWindowLeavesTheStateAndWipesThePassword) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  // The callback plays the person while the dialog is up. It returns without pressing a button, so
  // the dialog is then ended from outside. The cast to a reference throws if some other form is
  // shown, which fails the test instead of passing over it.
  program.ui.on_modal = [](Form& form) {
    auto& dialog = dynamic_cast<Tloginf&>(form);
    dialog.FormShow();
    dialog.txt_pass = "typed";
  };
  program.ui.ShowModal(login);  // closed as the window's close command would
  EXPECT_TRUE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "");
  EXPECT_EQ(login.txt_pass, "");
}

// Only the password is typed again between tries: the id box must survive a refusal. Three
// failures give three messages and no lock-out, and the fourth try works in the same dialog
// object.
TEST_F(LoginTest, TriesCanBeRepeatedUntilOneSucceeds) {
  Program program(MakeSettings());
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  for (const char* password : {"one", "two", "three"}) {
    login.txt_pass = password;
    login.btn_loginClick();
  }
  EXPECT_EQ(program.ui.messages.size(), 3u);
  EXPECT_FALSE(login.Closed());
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_TRUE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "T");
}

// --- Remembered account: files that cannot be read -------------------------

struct DamagedIni {
  const char* name;
  // The file's exact content. A std::string can carry the zero bytes that two of the cases
  // contain.
  std::string bytes;
};

class LoginDamagedIniTest : public LoginTest, public ::testing::WithParamInterface<DamagedIni> {};

// Whatever the file holds, the dialog opens as on a first start, without a message, and the
// account can still be used. A damaged settings file must never keep an operator out.
TEST_P(LoginDamagedIniTest, OpensWithAnEmptyIdBoxAndStillSignsIn) {
  Program program(MakeSettings());
  // The damaged file has to be in place before FormShow, which is the step that reads the
  // remembered account.
  WriteFileBytes(program.main.settings.IniPath(), GetParam().bytes);
  Tloginf login(program.main);
  login.FormShow();
  EXPECT_EQ(login.txt_id, "");
  EXPECT_EQ(login.txt_pass, "");
  EXPECT_FALSE(login.chk_adm_login);
  EXPECT_EQ(login.focus, LoginFocus::Id);
  EXPECT_TRUE(program.ui.messages.empty());

  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_EQ(program.main.LoginState, "T");
}

// Builds a little-endian UTF-16 file: the two-byte mark, then each character followed by a zero
// byte, so "[" becomes 5B 00. That widening is right only because the text is plain ASCII. The
// content would be a valid account with the tick set, yet the test expects an empty box and no
// tick, so such a file counts as unreadable.
std::string Utf16Ini() {
  const std::string text = "[ON]\r\nC_I=" + UuEncode("demo") + "\r\nC_A=1\r\n";
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

// Two literals need care when edited. Binary passes its length of 11 because it begins with a zero
// byte and would otherwise be taken as empty. The control-byte case is split in two because
// "\x01b" in one piece would be read as a single hexadecimal escape, swallowing the letter b.
INSTANTIATE_TEST_SUITE_P(
    Files, LoginDamagedIniTest,
    ::testing::Values(DamagedIni{"Empty", ""}, DamagedIni{"OtherSectionOnly", "[SERVER]\r\n"},
                      DamagedIni{"NotUuEncoded", "[ON]\r\nC_I=demo\r\nC_A=0\r\n"},
                      DamagedIni{"TruncatedUu", "[ON]\r\nC_I=$9&5\r\n"},
                      DamagedIni{"DecodesToControlBytes", "[ON]\r\nC_I=" +
                                                              UuEncode("a\x01"
                                                                       "b") +
                                                              "\r\n"},
                      DamagedIni{"DecodesOutsideTheCodePage",
                                 "[ON]\r\nC_I=" + UuEncode("\xFF\xFF") + "\r\n"},
                      DamagedIni{"Binary", std::string("\x00\x01\xFF\xFE[ON\x00]\x80\x81", 11)},
                      DamagedIni{"Utf16", Utf16Ini()},
                      DamagedIni{"AdminNotOne", "[ON]\r\nC_I=\r\nC_A=yes\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file holds the id in code page 949 under the UU encoding, while the text box holds UTF-8.
// FormShow has to undo both steps, in the reverse order, for Korean letters to come back.
TEST_F(LoginTest, RememberedIdInTheKoreanCodePageComesBack) {
  Program program(MakeSettings());
  ASSERT_TRUE(program.Ini().Write("ON", "C_I", UuEncode(Utf8ToCp949("가게01"))));
  Tloginf login(program.main);
  login.FormShow();
  EXPECT_EQ(login.txt_id, "가게01");
  EXPECT_EQ(login.focus, LoginFocus::Password);
}

TEST_F(LoginTest, SettingsFileThatCannotBeMadeIsIgnored) {
  Settings settings = MakeSettings();
  // The Program gets a copy of the settings, so the local object remains usable for finding the
  // path of the file.
  Program program(settings);
  // A folder where the file should be: it can be neither read nor written.
  fs::create_directories(settings.IniPath());
  Tloginf login(program.main);
  login.FormShow();
  EXPECT_EQ(login.txt_id, "");
  EXPECT_EQ(login.focus, LoginFocus::Id);

  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_EQ(program.main.LoginState, "T");
  // The sign-in tried to remember the account and could not. The folder must still be there, and
  // the failure stays silent because it does not concern the sign-in itself.
  EXPECT_TRUE(fs::is_directory(settings.IniPath()));
  EXPECT_TRUE(program.ui.messages.empty());
}

// The comparison covers the whole file byte for byte, so a section dropped, a key moved or a line
// ending changed would fail it. Only the values of C_I and C_A may differ, here from empty to the
// encoded id and from 1 to 0.
TEST_F(LoginTest, RememberingKeepsTheOtherSettings) {
  Program program(MakeSettings());
  WriteFileBytes(program.main.settings.IniPath(),
                 "[SERVER]\r\nKEY2_OFFSET=0\r\n[ON]\r\nC_I=\r\nC_A=1\r\n");
  Tloginf login(program.main);
  login.FormShow();
  // The tick is read by itself: it comes back although no id is remembered beside it.
  EXPECT_TRUE(login.chk_adm_login);
  login.chk_adm_login = false;
  login.txt_id = "DEMO";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_EQ(FileBytes(login.IniPath),
            "[SERVER]\r\nKEY2_OFFSET=0\r\n[ON]\r\nC_I=" + UuEncode("demo") + "\r\nC_A=0\r\n");
}

// --- The password is never kept ---------------------------------------------

TEST(LoginSecretTest, PasswordIsNeverWrittenToAnyFile) {
  // A distinctive password is needed for the search below. The usual "demo" is also the id, whose
  // encoded form is kept in kelvane.ini on purpose, so it would be found there. The office takes
  // this one at its start, hence a process of its own.
  const std::string password = "Kel-Secret 7731";
  OfficeProcess office({"--demo-password", password});
  TempDir temp;
  const fs::path root = temp.path() / "Toran";
  {
    Program program(OfficeSettings(office, root));
    Tloginf login(program.main);
    login.FormShow();
    login.txt_id = "demo";
    // The refused text contains the real password as its tail, so a trace of this failed try would
    // be found by the same search.
    login.txt_pass = "wrong " + password;  // a refused try first
    login.btn_loginClick();
    login.txt_pass = " " + password + " ";  // trimmed before it is sent
    login.btn_loginClick();
    ASSERT_EQ(program.main.LoginState, "T") << program.ui.LastMessage().text;
    // Makes sure that a log file exists under the root, so the search covers the log as well as
    // the settings.
    program.main.WriteLog("sign-in test entry");
  }
  int files = 0;
  // The Program has ended by now, so files written while it shuts down are searched too.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = FileBytes(entry.path());
    EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
    // The id is stored UU-encoded, so a password kept the same way would escape a search for its
    // plain text.
    EXPECT_EQ(bytes.find(UuEncode(password)), std::string::npos) << entry.path();
  }
  // These last checks guard against an empty search: with no files under the root, the loop above
  // would pass without having looked at anything.
  EXPECT_TRUE(fs::exists(root / "kelvane.ini"));
  EXPECT_TRUE(fs::exists(root / "ROAD" / "Info.log"));
  EXPECT_GE(files, 2);
}

// --- Replies that are no success --------------------------------------------

struct Faulty {
  const char* name;
  // Handed to the office as its --fault option: the kind of fault, a colon, and the command whose
  // replies it spoils.
  const char* fault;
  bool message;  // a refusal shows the server's message; the rest shows nothing
};

// Not derived from LoginTest, because the fault is chosen when the office starts and each case
// needs a process of its own.
class LoginFaultTest : public ::testing::TestWithParam<Faulty> {};

// Whatever is wrong with the reply, none of it may reach the main window: no state, no user, no
// database server, and no id in the settings file.
TEST_P(LoginFaultTest, DialogStaysOpenWithTheOutcome) {
  const Faulty& c = GetParam();
  OfficeProcess office({"--fault", c.fault});
  TempDir temp;
  Program program(OfficeSettings(office, temp.path() / "Toran"));
  Tloginf login(program.main);
  login.FormShow();
  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();

  EXPECT_FALSE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "");
  EXPECT_EQ(program.main.UserId, "");
  EXPECT_EQ(program.main.DbServer, "");
  EXPECT_EQ(program.Ini().Read("ON", "C_I", "missing"), "");
  if (c.message) {
    ASSERT_EQ(program.ui.messages.size(), 1u);
    EXPECT_EQ(program.ui.LastMessage().caption, "사용인증");
    EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Information);
    // The office's own words of the reply it sent (a success whose counts the
    // fault changed), not the date warning.
    EXPECT_EQ(program.ui.LastMessage().text, "정상 처리되었습니다.");
  } else {
    // A reply that cannot be read as an answer, or that brings no rows, shows nothing; the dialog
    // merely stays open for another try.
    EXPECT_TRUE(program.ui.messages.empty()) << program.ui.LastMessage().text;
  }
}

// The first two rows are well-formed replies whose counts are not those of a success, so they are
// treated as refusals and show the server's message. The other five give the dialog no message to
// show.
INSTANTIATE_TEST_SUITE_P(Faults, LoginFaultTest,
                         ::testing::Values(Faulty{"RecordsZero", "records-0:companyload", true},
                                           Faulty{"ResultsNotOne", "results-2:companyload", true},
                                           Faulty{"NotJson", "notjson:companyload", false},
                                           Faulty{"Truncated", "truncated:companyload", false},
                                           Faulty{"HtmlErrorPage", "html500:companyload", false},
                                           Faulty{"CutConnection", "cut:companyload", false},
                                           Faulty{"NoRows", "rows-empty:companyload", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A success is recognised by the values of the two counts, not by their JSON type. FormShow is
// left out here, as the sign-in does not depend on it.
TEST(LoginNumbersTest, ResultsAndRecordsAsNumbersAreASuccess) {
  OfficeProcess office({"--fault", "numbers:companyload"});
  TempDir temp;
  Program program(OfficeSettings(office, temp.path() / "Toran"));
  Tloginf login(program.main);
  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_TRUE(login.Closed());
  EXPECT_EQ(program.main.LoginState, "T");
}

TEST(LoginTransportTest, ServerDownShowsTheClientsErrorAndStaysOpen) {
  TempDir temp;
  Settings settings;
  settings.root = temp.path() / "Toran";
  // Both ports are held for the whole test, so the connection is refused in both rounds and no
  // other process can start answering there.
  const RefusingLoopbackPort head_down;
  const RefusingLoopbackPort admin_down;
  settings.head_https = head_down.Url("https");
  settings.admin_app = admin_down.Url("https");
  for (bool admin : {false, true}) {
    Program program(settings);
    Tloginf login(program.main);
    login.FormShow();
    login.txt_id = "demo";
    login.txt_pass = "demo";
    login.chk_adm_login = admin;
    login.btn_loginClick();

    ASSERT_EQ(program.ui.messages.size(), 1u);
    EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Error);
    // rfind with position 0 matches at the very start or not at all, so this compares the
    // beginning only. What follows the opening bracket is the client's own detail and is left
    // open.
    EXPECT_EQ(program.ui.LastMessage().text.rfind(
                  "서버에 연결할 수 없습니다. 인터넷 연결을 확인하시고 잠시 후 다시 시도해 "
                  "주십시오.\n\n(",
                  0),
              0u)
        << program.ui.LastMessage().text;
    // The caption of a refusal would suggest that the office had answered.
    EXPECT_NE(program.ui.LastMessage().caption, "사용인증");
    EXPECT_FALSE(login.Closed());
    EXPECT_EQ(program.main.LoginState, "");
    EXPECT_EQ(login.WebPost1.Items.Count(), 0);
  }
}

// A program installed without its head office's servers talks to the local
// test server's addresses. When nothing answers there, the operator is told
// that the servers are not set and where to set them, not to check the
// connection; once the installation's file or the command line names a
// sign-in server, a failure to reach it is the connection's again.
TEST(LoginTransportTest, NoSignInServerNamedSaysWhereToSetTheServers) {
  const RefusingLoopbackPort down;
  struct Case {
    const char* name;
    std::string servers_ini;  // empty: no installation file
    std::vector<std::string> args;
    bool built_in;
  };
  // The second row shows that HEAD_HTTP does not count: sign-in goes to HEAD_HTTPS, so an
  // installation that names only the exchange server still has no sign-in server of its own.
  const Case cases[] = {
      {"nothing named", "", {}, true},
      {"only the exchange server named", "[SERVER]\r\nHEAD_HTTP=http://10.0.0.1\r\n", {}, true},
      {"the installation names it", "[SERVER]\r\nHEAD_HTTPS=" + down.Url("https") + "\r\n", {},
       false},
      {"the command line names it", "", {"--head-office-https", down.Url("https")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const std::filesystem::path servers_ini = temp.path() / "servers.ini";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before LoadSettings reads it. With an empty text no file is made at all, which is the case
    // of a missing installation file.
    if (!c.servers_ini.empty()) std::ofstream(servers_ini, std::ios::binary) << c.servers_ini;
    std::vector<std::string> args = {"--root", PathToUtf8(temp.path() / "Toran")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Settings settings = LoadSettings(args, servers_ini);
    EXPECT_EQ(settings.sign_in_servers_built_in, c.built_in);
    // Nothing answers at the address the program talks to.
    settings.head_https = down.Url("https");
    // The address is now the same in all four cases, so it cannot tell them apart. The flag set by
    // LoadSettings stays as it was and still records whether a server had been named.
    Program program(settings);
    Tloginf login(program.main);
    login.FormShow();
    login.txt_id = "demo";
    login.txt_pass = "demo";
    login.btn_loginClick();

    ASSERT_EQ(program.ui.messages.size(), 1u);
    const std::string told = program.ui.LastMessage().text;
    EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Error);
    EXPECT_FALSE(login.Closed());
    // The message for unset servers has three parts: that they are not set, which file and section
    // to fill in, and the address that was tried with its connection error. Named servers get the
    // ordinary connection text instead.
    if (c.built_in) {
      EXPECT_EQ(told.rfind("본사 서버 주소가 설정되어 있지 않아 로그인할 수 없습니다.\n", 0), 0u)
          << told;
      EXPECT_NE(told.find(PathToUtf8(servers_ini) + " 파일의 [SERVER] 항목에"), std::string::npos)
          << told;
      EXPECT_NE(told.find("HEAD_HTTPS=" + down.Url("https") + ": 서버에 연결할 수 없습니다."),
                std::string::npos)
          << told;
    } else {
      EXPECT_EQ(told.rfind("서버에 연결할 수 없습니다. 인터넷 연결을 확인하시고", 0), 0u) << told;
    }
  }
}

TEST(LoginTransportTest, ServerSlowerThanTheFiveSecondTimeOutShowsTheClientsError) {
  // Both commands are made to hang, so that the shop's and the administrator's sign-in are each
  // timed against the same office.
  OfficeProcess office({"--fault", "hang:companyload", "--fault", "hang:login"});
  TempDir temp;
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "admin" : "shop");
    Program program(OfficeSettings(office, temp.path() / "Toran"));
    Tloginf login(program.main);
    login.txt_id = "demo";
    login.txt_pass = "demo";
    login.chk_adm_login = admin;
    // The steady clock is not moved by changes to the system time, which would otherwise falsify
    // the measured wait.
    const auto start = std::chrono::steady_clock::now();
    login.btn_loginClick();
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(login.Closed());
    EXPECT_EQ(program.main.LoginState, "");
    ASSERT_EQ(program.ui.messages.size(), 1u);
    EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Error);
    EXPECT_EQ(program.ui.LastMessage().text.rfind("서버의 응답이 없어 작업을 중단했습니다.", 0), 0u)
        << program.ui.LastMessage().text;
    // The sign-in's own time-out of 5,000 ms ended it: not sooner, and not a
    // longer one (the next is 120,000 ms), to within the second at which the
    // transfer looks at its clock.
    EXPECT_EQ(login.WebPost1.TimeOut, 5000);
    // The lower bound leaves 100 ms for timers that fire a little early, and the upper one leaves
    // 3 seconds for a slow machine while staying far below the next longer time-out.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(8000));
  }
}

TEST(LoginTransportTest, AProxyThatRefusesTheConnectionIsShownAndTheDialogStaysOpen) {
  LoopbackPeer proxy(LoopbackPeer::Mode::kRefuseConnect);
  // Has to exist before the first sign-in, since the proxy is found through the environment, and
  // stays in force for both rounds.
  ProxyEnvironment environment(proxy.Url());
  TempDir temp;
  Settings settings;
  settings.root = temp.path() / "Toran";
  // Not 127.0.0.1, which never goes through a proxy.
  settings.head_https = "https://127.0.0.2:443";
  settings.admin_app = "https://127.0.0.2:45626";
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "admin" : "shop");
    Program program(settings);
    Tloginf login(program.main);
    login.txt_id = "demo";
    login.txt_pass = "demo";
    login.chk_adm_login = admin;
    login.btn_loginClick();

    ASSERT_EQ(program.ui.messages.size(), 1u);
    EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Error);
    EXPECT_EQ(program.ui.LastMessage().text.rfind("프록시 서버가", 0), 0u)
        << program.ui.LastMessage().text;
    EXPECT_FALSE(login.Closed());
    EXPECT_EQ(program.main.LoginState, "");
  }
  // One request for each kind of account: neither sign-in went round the proxy, and neither was
  // tried a second time.
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST(LoginTransportTest, UntrustedCertificateIsRefused) {
  if (test::RunningUnderWine()) {
    // Wine's Schannel does not check a server's certificate against the
    // system's authorities (Windows does); only a named authority file is.
    GTEST_SKIP() << "Wine's Schannel checks no certificate without an authority file";
  }
  OfficeProcess office;
  TempDir temp;
  Settings settings = OfficeSettings(office, temp.path() / "Toran");
  settings.ca_file.clear();  // the office's test CA is not among the system's
  Program program(settings);
  Tloginf login(program.main);
  login.txt_id = "demo";
  login.txt_pass = "demo";
  login.btn_loginClick();
  EXPECT_FALSE(login.Closed());
  ASSERT_EQ(program.ui.messages.size(), 1u);
  EXPECT_EQ(program.ui.LastMessage().kind, MsgKind::Error);
  // The certificate is checked during the TLS handshake, before the request is sent, so the office
  // must not have logged a sign-in. A refusal after sending would already have given the password
  // away.
  EXPECT_EQ(OfficeRequests(office, "companyload"), 0);
}

}  // namespace
}  // namespace kelvane::test
