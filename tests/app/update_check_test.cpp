// The update check of the first activation against kelvane-office: every way
// it can end, and what the main window does at each end.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "support/loopback_peer.h"
#include "update/update_failure.h"
#include "update/update_lock.h"
#include "update_fixture.h"

namespace kelvane::test {
namespace {

using namespace update_status;

bool Contains(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The outcome every end of the check that does not close the program must
// have: the sign-in timer on, the window open, no update left waiting.
void ExpectSignInFollows(const Program& program) {
  EXPECT_TRUE(program.main.Timer1.enabled);
  EXPECT_FALSE(program.main.Closed());
  EXPECT_EQ(program.restart_asked, 0);
}

class UpdateCheckTest : public UpdateTest {};

TEST_F(UpdateCheckTest, NoServerListeningLeadsToTheSignIn) {
  Settings settings = ProgramSettings();
  const RefusingLoopbackPort down;
  settings.update_url = down.Url("http");
  Program program(settings, program_.path());
  program.main.FormActivate();
  EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNoConnection}));
  ExpectSignInFollows(program);
  ExpectProgramUnchanged();
}

TEST_F(UpdateCheckTest, TheCheckAsksAsTWebUpdateAndGivesUpAfterFiveSeconds) {
  LoopbackPeer server(LoopbackPeer::Mode::kNeverAnswer);
  Settings settings = ProgramSettings();
  settings.update_url = server.Url();
  Program program(settings, program_.path());
  const auto start = std::chrono::steady_clock::now();
  program.main.FormActivate();
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNoConnection}));
  ExpectSignInFollows(program);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].line, "GET /smartupdate/kelvane/kelvane.inf HTTP/1.1");
  EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "TWebUpdate");
  // Each network step's time-out is 5,000 ms: a server that takes the request
  // and says nothing is given up after it, not sooner, and not after a second
  // time-out (a retry, or a connect and a read each waited out): the bound is
  // that, not a guess at how slow a loaded machine, Wine or a sanitizer is.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(9900));
}

TEST_F(UpdateCheckTest, AProxyThatRefusesTheTunnelIsNoConnection) {
  LoopbackPeer proxy(LoopbackPeer::Mode::kRefuseConnect);
  ProxyEnvironment environment(proxy.Url());
  Settings settings = ProgramSettings();
  // Never reached: the proxy refuses the tunnel first.
  settings.update_url = "https://127.0.0.2:18081";
  Program program(settings, program_.path());
  program.main.FormActivate();
  // The proxy's answer is no answer of the update server.
  EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNoConnection}));
  ExpectSignInFollows(program);
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(UpdateCheckTest, MissingControlFileLeadsToTheSignIn) {
  Program program(ProgramSettings(), program_.path());
  program.main.FormActivate();
  ASSERT_EQ(program.Statuses(), (std::vector<int>{kProgress, kHttpError, kDownloadFailed}));
  EXPECT_EQ(program.reports[1].error_code, 404);
  ExpectSignInFollows(program);
  ExpectProgramUnchanged();
}

TEST_F(UpdateCheckTest, SameOrOlderVersionIsNoNewVersion) {
  for (const std::string version :
       {"1.0.1.9", "1.0.1.0", "1.0.1", "1.0.1.8", "0.9.99.99", "1.0.0.10"}) {
    SCOPED_TRACE(version);
    // A version that is not newer is never downloaded, whatever it lists.
    Publish(version, NewFiles());
    Program program(ProgramSettings(), program_.path());
    program.main.FormActivate();
    EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNoNewVersion}));
    EXPECT_TRUE(program.progress.empty());
    EXPECT_FALSE(program.main.progressbar1.visible);
    ExpectSignInFollows(program);
    ExpectProgramUnchanged();
  }
}

TEST_F(UpdateCheckTest, NewerVersionIsComparedPartByPartAsNumbers) {
  // 1.0.1.10 is newer than 1.0.1.9 although "10" < "9" as text.
  Publish("1.0.1.10", NewFiles());
  Program program(ProgramSettings(), program_.path());
  program.main.FormActivate();
  EXPECT_TRUE(Contains(program.Statuses(), kNewVersion));
  EXPECT_TRUE(program.main.Closed());
  std::optional<StagedUpdate> pending = TakePendingUpdate();
  ASSERT_TRUE(pending.has_value());
  // Dropped as the program does: the lock this start holds goes with it.
  RemoveStagingUnlessHeld(pending->staging_dir);
}

// The built-in keys are a short list, so that the publisher can move to a
// new key: an update signed by any key of the list is taken, wherever it
// stands in the list.
TEST_F(UpdateCheckTest, AnyKeyOfThePublishersListIsTaken) {
  Publish("1.0.2.0", NewFiles());
  const std::string other = KeyText(GenerateKeyPair().public_key);
  const std::string ours = KeyText(keys_.public_key);
  for (const std::string& list : {other + "," + ours, ours + ", " + other}) {
    SCOPED_TRACE(list);
    Settings settings = ProgramSettings();
    settings.update_key = list;
    Program program(settings, program_.path());
    program.main.FormActivate();
    EXPECT_TRUE(Contains(program.Statuses(), kNewVersion));
    std::optional<StagedUpdate> pending = TakePendingUpdate();
    ASSERT_TRUE(pending.has_value());
    RemoveStagingUnlessHeld(pending->staging_dir);
  }
  // A list without the signing key takes nothing.
  Settings settings = ProgramSettings();
  settings.update_key = other + "," + KeyText(GenerateKeyPair().public_key);
  Program program(settings, program_.path());
  program.main.FormActivate();
  EXPECT_FALSE(Contains(program.Statuses(), kNewVersion));
  EXPECT_TRUE(Contains(program.Statuses(), kDownloadFailed));
  EXPECT_FALSE(TakePendingUpdate().has_value());
}

TEST_F(UpdateCheckTest, SignedNewerVersionIsDownloadedCheckedAndAppliedAtTheEnd) {
  Publish("1.0.2.0", NewFiles());
  Program program(ProgramSettings(), program_.path());
  std::vector<std::pair<std::int64_t, std::int64_t>> bar;
  program.main.progressbar1.changed = [&] {
    if (program.main.progressbar1.visible) {
      bar.emplace_back(program.main.progressbar1.position, program.main.progressbar1.maximum);
    }
  };
  program.main.FormActivate();

  EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNewVersion}));
  EXPECT_TRUE(program.main.progressbar1.visible);
  // Progress for each file, from 0 to its size, never backwards, never beyond.
  for (const auto& [name, bytes] : NewFiles()) {
    SCOPED_TRACE(name);
    std::vector<Program::Progress> steps;
    for (const auto& step : program.progress) {
      if (step.file == name) steps.push_back(step);
    }
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front().received, 0);
    EXPECT_EQ(steps.back().received, static_cast<std::int64_t>(bytes.size()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].size, static_cast<std::int64_t>(bytes.size()));
      if (i > 0) {
        EXPECT_GT(steps[i].received, steps[i - 1].received);
      }
    }
  }
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back().first, bar.back().second);
  // The restart was asked for, then the window closed; the sign-in never starts.
  EXPECT_EQ(program.restart_asked, 1);
  EXPECT_TRUE(program.main.Closed());
  EXPECT_FALSE(program.main.Timer1.enabled);
  // Nothing is replaced while the program runs: the files wait, checked.
  EXPECT_EQ(FolderFiles(program_.path()), InstalledFiles());
  FileMap staged = FolderFiles(StagingDir(program_.path()));
  staged.erase(kInstanceLockFile);  // held by this start until the update is in place
  EXPECT_EQ(staged, NewFiles());

  // The end of main: the files go in place and the same program starts again.
  StartRecorder recorder;
  const int code = ApplyPendingUpdateAndRestart(7, recorder.Exec());
  EXPECT_EQ(code, 7);  // the exec was only recorded, so main goes on to return
  EXPECT_EQ(recorder.hand_overs, 1);
  ASSERT_EQ(recorder.starts.size(), 1u);
  EXPECT_EQ(recorder.starts[0].program, program_.path() / "kelvane");
  EXPECT_EQ(recorder.starts[0].arguments, ProgramArguments());
  FileMap expected = InstalledFiles();
  for (const auto& [name, bytes] : NewFiles()) expected[name] = bytes;
  EXPECT_EQ(FolderFiles(program_.path()), expected);
  EXPECT_FALSE(std::filesystem::exists(StagingDir(program_.path())));
  // The program stays executable.
  ExpectPermissions(program_.path() / "kelvane", std::filesystem::perms(0755));
}

// The system asks the program to end (program_end.h) before the check, or as
// the last bytes of the update arrive: nothing is staged, the program is not
// asked to close for an update, and the end of main starts nothing.
TEST_F(UpdateCheckTest, NothingIsStagedOnceTheProgramIsEnding) {
  for (const bool before_the_check : {true, false}) {
    SCOPED_TRACE(before_the_check ? "before the check" : "as the last file arrives");
    SetUp();
    Publish("1.0.2.0", NewFiles());
    Program program(ProgramSettings(), program_.path());
    if (before_the_check) MarkProgramEnding();
    std::size_t whole = 0;
    const auto on_progress = program.main.WebUpdate1().OnFileProgress;
    program.main.WebUpdate1().OnFileProgress = [&](const std::string& file, std::int64_t received,
                                                   std::int64_t size) {
      on_progress(file, received, size);
      if (received == size && ++whole == NewFiles().size()) MarkProgramEnding();
    };
    program.main.FormActivate();
    EXPECT_TRUE(ProgramEnding());
    ForgetProgramEndingForTest();

    EXPECT_EQ(program.Statuses(), before_the_check
                                      ? (std::vector<int>{kProgress, kNoConnection})
                                      : (std::vector<int>{kProgress, kNewVersion, kNoConnection}));
    ExpectSignInFollows(program);
    ExpectProgramUnchanged();
    StartRecorder recorder;
    EXPECT_EQ(ApplyPendingUpdateAndRestart(0, recorder.Exec()), 0);
    EXPECT_EQ(recorder.hand_overs, 0);
    EXPECT_TRUE(recorder.starts.empty());
  }
}

TEST_F(UpdateCheckTest, RestartRefusedPutsTheFilesInPlaceAndSignsIn) {
  Publish("2.0", NewFiles());
  Program program(ProgramSettings(), program_.path());
  program.main.WebUpdate1().OnAppRestart = [] { return false; };
  int closes = 0;
  program.main.WebUpdate1().OnAppDoClose = [&] { ++closes; };
  program.main.FormActivate();
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(program.main.Timer1.enabled);  // WebUpdate1Success
  FileMap expected = InstalledFiles();
  for (const auto& [name, bytes] : NewFiles()) expected[name] = bytes;
  EXPECT_EQ(FolderFiles(program_.path()), expected);
  EXPECT_FALSE(TakePendingUpdate().has_value());
}

// The program's own file cannot be put in place at the end of main (held by
// another program, say). The operator must not see the program close itself
// at every start for an update that never comes.
TEST_F(UpdateCheckTest, AnUpdateThatCannotBePutInPlaceIsLoggedToldOnceAndNotTriedAgain) {
  Publish("2.0", NewFiles());
  const Settings settings = ProgramSettings();
  {
    Program program(settings, program_.path());
    program.main.FormActivate();
    ASSERT_TRUE(program.main.Closed());
  }
  // Not what the publisher signed any more: it would fail so at every try.
  WriteBytes(StagingDir(program_.path()) / "kelvane", "swapped after the download");
  StartRecorder recorder;
  ::testing::internal::CaptureStderr();
  ApplyPendingUpdateAndRestart(0, recorder.Exec());
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderr_text, "");
  // The old program is whole and starts again.
  ASSERT_EQ(recorder.starts.size(), 1u);
  EXPECT_EQ(recorder.starts[0].program, program_.path() / "kelvane");
  EXPECT_EQ(ReadBytes(program_.path() / "kelvane"), InstalledFiles()["kelvane"]);
  EXPECT_EQ(ReadBytes(program_.path() / "kelvane.dat"), InstalledFiles()["kelvane.dat"]);
  EXPECT_FALSE(std::filesystem::exists(program_.path() / "kelvane.qm"));
  const std::string log = Cp949ToUtf8(ReadBytes(settings.LogPath()));
  EXPECT_NE(log.find("업데이트 실패"), std::string::npos) << log;
  EXPECT_NE(log.find("staged file changed: kelvane"), std::string::npos) << log;

  // That start tells the operator, in Korean, and signs in without the update.
  const std::string told =
      FailedUpdateText(ReadFailedUpdate(program_.path())->version, settings.LogPath());
  EXPECT_NE(told.find("2.0"), std::string::npos);
  // The operator can read out where the details are.
  EXPECT_NE(told.find(PathToUtf8(settings.LogPath()) + " 파일에 있습니다"), std::string::npos);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(::testing::Message() << "start " << start);
    Program program(settings, program_.path());
    program.main.FormActivate();
    EXPECT_EQ(program.ui.MessageTexts(),
              start == 1 ? std::vector<std::string>{told} : std::vector<std::string>{});
    EXPECT_FALSE(Contains(program.Statuses(), kNewVersion));
    ExpectSignInFollows(program);
    EXPECT_FALSE(std::filesystem::exists(StagingDir(program_.path())));
    EXPECT_FALSE(TakePendingUpdate().has_value());
  }

  // A later version is tried.
  Publish("2.1", NewFiles());
  Program program(settings, program_.path());
  program.main.FormActivate();
  EXPECT_TRUE(program.main.Closed());
  StartRecorder later;
  ApplyPendingUpdateAndRestart(0, later.Exec());
  EXPECT_EQ(ReadBytes(program_.path() / "kelvane"), NewFiles()["kelvane"]);
  EXPECT_FALSE(ReadFailedUpdate(program_.path()).has_value());
}

// A file held by another program (antivirus, an editor) or a staging folder
// emptied under the update fails it only in passing: the start the old program
// makes at once tells the operator and signs in without trying (the file may
// be held still), and the start after it puts the same version in place.
TEST_F(UpdateCheckTest, AnUpdateThatFailedInPassingIsToldAndTriedAgainAtTheStartAfter) {
  struct Case {
    const char* what;
    std::function<void()> hinder;
  };
  const std::filesystem::path staging = StagingDir(program_.path());
  const Case cases[] = {
      {"the program's file held by another program",
       [] {
         SetUpdateStepHook([](UpdateStep step, const std::string& file) {
           return !(step == UpdateStep::kMove && file == "kelvane");
         });
       }},
      {"the staging folder emptied", [&] { EmptyStaging(staging); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Publish("2.0", NewFiles());
    const Settings settings = ProgramSettings();
    std::filesystem::remove(settings.LogPath());
    {
      Program program(settings, program_.path());
      program.main.FormActivate();
      ASSERT_TRUE(program.main.Closed());
    }
    c.hinder();
    StartRecorder recorder;
    ApplyPendingUpdateAndRestart(0, recorder.Exec());
    SetUpdateStepHook(nullptr);
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_EQ(ReadBytes(program_.path() / "kelvane"), InstalledFiles()["kelvane"]);
    EXPECT_FALSE(std::filesystem::exists(staging));
    const std::optional<FailedUpdate> failed = ReadFailedUpdate(program_.path());
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->passing);
    EXPECT_NE(Cp949ToUtf8(ReadBytes(settings.LogPath())).find("다음 시작 때 다시 설치합니다"),
              std::string::npos);
    {
      Program program(settings, program_.path());
      program.main.FormActivate();
      EXPECT_EQ(program.ui.MessageTexts(),
                std::vector<std::string>{FailedUpdateText("2.0", settings.LogPath(), true)});
      EXPECT_FALSE(Contains(program.Statuses(), kNewVersion));
      ExpectSignInFollows(program);
      EXPECT_FALSE(TakePendingUpdate().has_value());
    }
    Program program(settings, program_.path());
    program.main.FormActivate();
    EXPECT_TRUE(program.ui.MessageTexts().empty());
    EXPECT_TRUE(program.main.Closed());
    StartRecorder again;
    ApplyPendingUpdateAndRestart(0, again.Exec());
    EXPECT_EQ(ReadBytes(program_.path() / "kelvane"), NewFiles()["kelvane"]);
    EXPECT_FALSE(ReadFailedUpdate(program_.path()).has_value());
  }
}

// A signed newer version that does not replace the running program (made for
// the other system, or of other files only) would be installed and then found
// newer at every start, closing the program before the sign-in each time. It
// is refused, told once, and not taken again; a later sound version is.
TEST_F(UpdateCheckTest, AVersionThatDoesNotReplaceTheProgramIsRefusedAndToldOnce) {
  for (const FileMap& files : {FileMap{{"kelvane.exe", "MZ for the other system"}},
                               FileMap{{"kelvane.qm", "translations only"}}}) {
    SCOPED_TRACE(files.begin()->first);
    ForgetFailedUpdate(program_.path());
    Publish("3.0", files);
    const Settings settings = ProgramSettings();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(::testing::Message() << "start " << start);
      Program program(settings, program_.path());
      program.main.FormActivate();
      EXPECT_FALSE(program.main.Closed());
      EXPECT_EQ(program.restart_asked, 0);
      EXPECT_FALSE(Contains(program.Statuses(), kNewVersion));
      EXPECT_EQ(program.ui.MessageTexts(),
                start == 1 ? std::vector<std::string>{FailedUpdateText("3.0", settings.LogPath())}
                           : std::vector<std::string>{});
      ExpectSignInFollows(program);
      EXPECT_EQ(ReadBytes(program_.path() / "kelvane"), InstalledFiles()["kelvane"]);
      EXPECT_FALSE(std::filesystem::exists(StagingDir(program_.path())));
      EXPECT_FALSE(TakePendingUpdate().has_value());
    }
    const std::string log = Cp949ToUtf8(ReadBytes(settings.LogPath()));
    EXPECT_NE(log.find("does not replace kelvane"), std::string::npos) << log;
  }
  Publish("3.1", NewFiles());
  Program program(ProgramSettings(), program_.path());
  program.main.FormActivate();
  EXPECT_TRUE(program.main.Closed());
  EXPECT_TRUE(TakePendingUpdate().has_value());
}

// A newer version that must not be applied, by what is wrong with it.
class RefusedUpdateTest : public UpdateTest {
 public:
  // Publishes a sound update and then spoils it as the case says.
  void Run(const std::function<void(RefusedUpdateTest&)>& damage, std::vector<int> statuses,
           Settings settings) {
    Publish("1.0.2.0", NewFiles());
    damage(*this);
    Program program(settings, program_.path());
    program.main.FormActivate();
    EXPECT_EQ(program.Statuses(), statuses);
    EXPECT_TRUE(program.main.Timer1.enabled);
    EXPECT_FALSE(program.main.Closed());
    EXPECT_EQ(program.restart_asked, 0);
    ExpectProgramUnchanged();
    EXPECT_EQ(ApplyPendingUpdateAndRestart(
                  3, [](const auto&, const auto&) { ADD_FAILURE() << "nothing may start"; }),
              3);
    ExpectProgramUnchanged();
  }

  // Signs a control file text as the publisher would, whatever it says.
  std::string SignedAsIs(const std::string& body) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), keys_.secret.data());
    return body + "signature " + ToBase64(signature, sizeof signature) + "\n";
  }

  std::string Control() { return ReadBytes(ServedFile(kControlFileName)); }
};

TEST_F(RefusedUpdateTest, TamperedFileFailsItsHash) {
  Run(
      [](RefusedUpdateTest& t) {
        std::string bytes = ReadBytes(t.ServedFile("kelvane.qm"));
        bytes[0] ^= 1;  // same size, other bytes
        WriteBytes(t.ServedFile("kelvane.qm"), bytes);
      },
      {kProgress, kNewVersion, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, LongerFileThanListedIsCutShort) {
  Run(
      [](RefusedUpdateTest& t) {
        WriteBytes(t.ServedFile("kelvane.qm"), ReadBytes(t.ServedFile("kelvane.qm")) + "more");
      },
      {kProgress, kNewVersion, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, ShorterFileThanListed) {
  Run(
      [](RefusedUpdateTest& t) {
        std::string bytes = ReadBytes(t.ServedFile("kelvane"));
        bytes.pop_back();
        WriteBytes(t.ServedFile("kelvane"), bytes);
      },
      {kProgress, kNewVersion, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, FileMissingOnTheServer) {
  Run([](RefusedUpdateTest& t) { std::filesystem::remove(t.ServedFile("kelvane.qm")); },
      {kProgress, kNewVersion, kHttpError, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, ListChangedAfterSigning) {
  // A newer file put on the server with its hash written into the list.
  Run(
      [](RefusedUpdateTest& t) {
        std::string control = t.Control();
        const std::string evil = "evil program";
        WriteBytes(t.ServedFile("kelvane"), evil);
        UpdateFile entry = EntryFor("kelvane", evil);
        const std::size_t line = control.find("file kelvane ");
        const std::size_t end = control.find('\n', line);
        control.replace(line, end - line,
                        "file kelvane " + std::to_string(entry.size) + " " +
                            ToHex(entry.sha256.data(), entry.sha256.size()));
        t.PublishControl(control);
      },
      {kProgress, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, SignatureByAnotherKey) {
  Run(
      [](RefusedUpdateTest& t) {
        const KeyPair other = GenerateKeyPair();
        std::string control = t.Control();
        const std::string body = control.substr(0, control.find("signature "));
        ControlFile parsed;
        parsed.version = *ParseVersion("1.0.2.0");
        for (const auto& [name, bytes] : NewFiles()) parsed.files.push_back(EntryFor(name, bytes));
        ASSERT_EQ(ControlFileBody(parsed), body);
        t.PublishControl(*SignControlFile(parsed, other.secret));
      },
      {kProgress, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, SignatureDamaged) {
  Run(
      [](RefusedUpdateTest& t) {
        std::string control = t.Control();
        const std::size_t at = control.find("signature ") + 12;
        control[at] = control[at] == 'A' ? 'B' : 'A';
        t.PublishControl(control);
      },
      {kProgress, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, SignatureMissing) {
  Run(
      [](RefusedUpdateTest& t) {
        std::string control = t.Control();
        t.PublishControl(control.substr(0, control.find("signature ")));
      },
      {kProgress, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, NameLeavingTheProgramFolderEvenWhenSigned) {
  for (const std::string name : {"../kelvane", "sub/kelvane", "..", ".hidden", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    Run(
        [&name](RefusedUpdateTest& t) {
          const std::string bytes = "escaped";
          WriteBytes(t.ServedFile("escaped"), bytes);
          UpdateFile entry = EntryFor(name, bytes);
          t.PublishControl(t.SignedAsIs("KELVANE-UPDATE 1\nversion 1.0.2.0\nfile " + name + " " +
                                        std::to_string(entry.size) + " " +
                                        ToHex(entry.sha256.data(), entry.sha256.size()) + "\n"));
        },
        {kProgress, kDownloadFailed}, ProgramSettings());
    EXPECT_FALSE(std::filesystem::exists(program_.path().parent_path() / "kelvane"));
  }
}

TEST_F(RefusedUpdateTest, ControlFileThatIsNoControlFile) {
  const std::vector<std::string> bodies = {
      "<html><body>Moved</body></html>\n",
      "",
      "KELVANE-UPDATE 1\nversion 1.0.2.0\n",  // cut before its files and signature
      std::string(kMaxControlFileBytes + 1, 'x'),
      "KELVANE-UPDATE 2\nversion 1.0.2.0\nfile a 1 " + std::string(64, '0') + "\n",
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string body = bodies[i];
    Run([&body](RefusedUpdateTest& t) { t.PublishControl(body); }, {kProgress, kDownloadFailed},
        ProgramSettings());
  }
  // A signed list whose form is wrong is refused too.
  Run(
      [](RefusedUpdateTest& t) {
        t.PublishControl(t.SignedAsIs("KELVANE-UPDATE 1\nversion 1.0.2.0\nfile kelvane 12\n"));
      },
      {kProgress, kDownloadFailed}, ProgramSettings());
}

TEST_F(RefusedUpdateTest, NoPublisherKeyAppliesNothingAndAsksNothing) {
  for (const std::string key : {"", "   "}) {
    Settings settings = ProgramSettings();
    settings.update_key = key;
    Run([](RefusedUpdateTest&) {}, {kNoNewVersion}, settings);
  }
}

TEST_F(RefusedUpdateTest, UnreadablePublisherKeyIsALocalError) {
  for (const std::string& key :
       std::vector<std::string>{"not base64!", "AAAA", std::string(44, 'A')}) {
    SCOPED_TRACE(key);
    Settings settings = ProgramSettings();
    settings.update_key = key;
    Run([](RefusedUpdateTest&) {}, {kNoConnection}, settings);
  }
}

TEST_F(RefusedUpdateTest, UnreadableServerAddress) {
  for (const std::string url : {"", "ftp://127.0.0.1", "http://"}) {
    SCOPED_TRACE(url);
    Settings settings = ProgramSettings();
    settings.update_url = url;
    Run([](RefusedUpdateTest&) {}, {kNoConnection}, settings);
  }
}

// Transport faults of the office, each on its own server.
struct FaultCase {
  const char* fault;
  std::vector<int> statuses;
};

class UpdateFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UpdateFaultTest, EndsInTheSignIn) {
  const FaultCase& fault = GetParam();
  OfficeProcess office({"--fault", fault.fault, "--fault-delay-ms", "1500"});
  TempDir root;
  TempDir program_dir;
  for (const auto& [name, bytes] : InstalledFiles()) WriteBytes(program_dir.path() / name, bytes);
  const KeyPair keys = GenerateKeyPair();
  {
    TempDir source;
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, bytes] : NewFiles()) {
      WriteBytes(source.path() / name, bytes);
      paths.push_back(source.path() / name);
    }
    ASSERT_TRUE(PublishUpdate(keys.secret, "1.0.2.0", office.update_dir(), paths));
  }
  Settings settings;
  settings.root = root.path();
  settings.update_url = office.http_url();
  settings.update_key = KeyText(keys.public_key);
  Program program(settings, program_dir.path());
  program.main.WebUpdate1().config().timeout_ms = 500;
  program.main.FormActivate();
  EXPECT_EQ(program.Statuses(), fault.statuses);
  EXPECT_TRUE(program.main.Timer1.enabled);
  EXPECT_FALSE(program.main.Closed());
  EXPECT_EQ(FolderFiles(program_dir.path()), InstalledFiles());
  EXPECT_FALSE(std::filesystem::exists(StagingDir(program_dir.path())));
  EXPECT_FALSE(TakePendingUpdate().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFaultTest,
    ::testing::Values(FaultCase{"hang:update", {kProgress, kNoConnection}},
                      FaultCase{"slow:update", {kProgress, kNoConnection}},
                      FaultCase{"html500:update", {kProgress, kHttpError, kDownloadFailed}},
                      FaultCase{"truncated:update", {kProgress, kDownloadFailed}},
                      FaultCase{"cut:update", {kProgress, kDownloadFailed}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      const std::string fault = info.param.fault;
      return fault.substr(0, fault.find(':'));
    });

}  // namespace
}  // namespace kelvane::test
