// The operator's day when the head office lets the shop down: it is not there
// at the sign-in, it refuses a save, it sends a copy that cannot be read. Each
// time the operator is told in a message box, the program goes on, and
// nothing on the PC or at the head office is lost or half-changed.
#include <QApplication>
#include <string>
#include <vector>

#include "journeys/journey_fixture.h"

namespace kelvane::test {
namespace {

const char* const kZone = "서울특별시 영등포구 여의도동";

class Trouble : public JourneyTest {};

TEST_F(Trouble, TheHeadOfficeIsNotThereAtTheSignIn) {
  Office().Stop();
  std::string failure;
  const int result = Operator::Run(
      ProgramSettings(),
      [&](Operator& person) {
        person.WaitUntil("the sign-in dialog", [] { return Operator::Visible(Q("loginf")); });
        person.Type(Q("txt_id"), Q("demo"));
        person.Type(Q("txt_pass"), Q("demo"));
        person.Click(Q("btn_login"));
        // Told in Korean, in an error box over the sign-in.
        person.WaitUntil("the error box", [&] { return person.OpenMessage().has_value(); });
        person.Snapshot("sign-in-without-head-office");
        const SeenMessage told = person.Answer(Q("서버에 연결할 수 없습니다."));
        EXPECT_EQ(told.caption, Q("사용인증 오류"));
        // Still at the sign-in, free to try again or to leave.
        EXPECT_TRUE(person.OnGui(
            [] { return QApplication::activeModalWidget() == Operator::Visible(Q("loginf")); }));
        person.Click(Q("btn_cancel"));
      },
      failure, fs::current_path());
  ASSERT_EQ(failure, "");
  EXPECT_EQ(result, 0);
  // The tables were written on the way out and open whole.
  EXPECT_EQ(SelectFromTableFile(Store() / "JIBUN.bin", "SELECT count(*) FROM JIBUN"),
            (Rows{{"0"}}));
  EXPECT_EQ(SelectFromTableFile(Store() / "GROUP.bin", "SELECT count(*) FROM \"GROUP\""),
            (Rows{{"0"}}));

  // The head office is back: the same PC signs in.
  Office().Restart();
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/false);
    person.CloseWindow(Q("mainf"));
  });
}

// The head office takes its time over the copy: the operator stops the fetch
// with 취소 on the loading panel, is told, and finds the PC's data as it was.
TEST_F(Trouble, AFetchTheOperatorStopsLosesNothing) {
  StartOffice({"--fault", "slow:zoneaddresslist", "--fault-delay-ms", "60000"});
  Rows zones, details, groups;
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/false);
    AddZones(person, "영등포", {kZone});
    person.WaitIdle();
    zones = LocalZones();
    details = LocalDetails();
    groups = LocalGroups();
    ASSERT_FALSE(zones.empty());

    person.Click(Q("btn_receive_jibun"));
    person.Answer(Q("예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다."));
    person.WaitUntil("취소 on the loading panel",
                     [] { return Operator::Visible(Q("btn_loading_cancel")) != nullptr; });
    person.Click(Q("btn_loading_cancel"));
    const SeenMessage told = person.Answer(Q("서버 자료 가져오기를 취소했습니다."));
    EXPECT_EQ(told.caption, Q("지번DB가져오기"));
    EXPECT_TRUE(told.text.contains(Q("현재 PC의 자료는 그대로 유지됩니다")));
    person.WaitIdle();
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kZone}));
    person.CloseWindow(Q("mainf"));
  });
  EXPECT_EQ(LocalZones(), zones);
  EXPECT_EQ(LocalDetails(), details);
  EXPECT_EQ(LocalGroups(), groups);
}

TEST_F(Trouble, ARefusedSaveAndAnUnreadableCopyLoseNothing) {
  StartOffice({"--fault", "results-0:zoneaddresssave", "--fault", "notjson:zoneaddresslist"});
  Rows zones, details, groups;
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/false);
    AddZones(person, "영등포", {kZone});
    person.ClickCell(Q("grd_jibun_master"), 1, 1);
    person.WaitUntil("the zone's addresses", [&] {
      return !person.GridRows(Q("grd_jibun_detail"), {3}).front().front().isEmpty();
    });
    person.WaitIdle();
    const std::vector<QStringList> on_screen = person.GridRows(Q("grd_jibun_detail"), {3, 4});

    // The head office refuses the save: the operator is told.
    person.Click(Q("btn_send_jibun"));
    const SeenMessage refused = person.Answer(Q("저장되지 않았습니다."));
    EXPECT_EQ(refused.caption, Q("지번DB본사저장"));
    person.WaitIdle();

    // The copy that comes back cannot be read: told, and the PC keeps its data.
    zones = LocalZones();
    details = LocalDetails();
    groups = LocalGroups();
    person.Click(Q("btn_receive_jibun"));
    person.Answer(Q("예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다."));
    person.WaitUntil("the second message", [&] {
      const auto message = person.OpenMessage();
      return message && message->text.contains(Q("서버 자료를"));
    });
    person.Snapshot("fetch-unreadable-copy");
    const SeenMessage unusable = person.Answer(Q("서버 자료를 가져오지 못했습니다."));
    EXPECT_EQ(unusable.caption, Q("지번DB가져오기"));
    person.WaitIdle();
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kZone}));
    person.ClickCell(Q("grd_jibun_master"), 1, 1);
    person.WaitUntil("the zone's addresses as before", [&] {
      return person.GridRows(Q("grd_jibun_detail"), {3, 4}) == on_screen;
    });
    person.CloseWindow(Q("mainf"));
  });
  EXPECT_EQ(LocalZones(), zones);
  EXPECT_EQ(LocalDetails(), details);
  EXPECT_EQ(LocalGroups(), groups);
  // Nothing of the refused save stays at the head office.
  EXPECT_EQ(OfficeRows("SELECT count(*) FROM zone WHERE account = 'demo' AND pending = 0"),
            (Rows{{"0"}}));
  EXPECT_EQ(OfficeRows("SELECT count(*) FROM detail WHERE account = 'demo' AND pending = 0"),
            (Rows{{"0"}}));
}

}  // namespace
}  // namespace kelvane::test
