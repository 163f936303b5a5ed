// A day at the shop, start to end, as the operator lives it: the first start
// on an empty PC, the sign-in, two zones found and added, a zone opened (its
// addresses download), a group given to two addresses, the details saved, the
// zone exported for Excel (and exported again over the same file, which the
// program asks about), the base DB saved at the head office; then the PC
// loses its data, the operator signs in again (the id remembered) and fetches
// everything back; and a last start finds it all still there. Each step checks
// the screen, the table files on disk and the head office's database.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "journeys/journey_fixture.h"

namespace kelvane::test {
namespace {

const char* const kZoneA = "서울특별시 영등포구 여의도동";
const char* const kZoneB = "서울특별시 영등포구 당산동3가";

// What the cell keeps of "빌라/주택/오피스텔/원룸": 원 would pass 20 bytes.
const char* const kOwnGroup = "빌라/주택/오피스텔/";

Texts WithOwnGroup() {
  Texts groups = kDefaultGroups;
  groups.push_back(kOwnGroup);
  return groups;
}
const Texts kGroupsNow = WithOwnGroup();

class ShopDay : public JourneyTest {};

TEST_F(ShopDay, FromAnEmptyPcToTheHeadOfficeAndBack) {
  // What the first day leaves behind, to compare with what comes back.
  Rows zones_saved, details_saved, groups_saved;
  std::vector<QStringList> zone_a_on_screen;

  StartProgram([&](Operator& person) {
    // The first start: nothing remembered, no zone, the groups seeded at sign-in.
    SignIn(person, "demo", /*id_remembered=*/false);
    EXPECT_EQ(person.GridRows(Q("grd_jibun_master"), {1}),
              std::vector<QStringList>{QStringList{QString()}});

    // Two zones found by their district and added.
    AddZones(person, "영등포", {kZoneA, kZoneB});
    // Listed by province, district, town: 당산동3가 before 여의도동.
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kZoneB, kZoneA}));

    // Opening 여의도동 downloads its addresses.
    person.ClickCell(Q("grd_jibun_master"), 2, 1);
    person.WaitUntil("the addresses of 여의도동", [&] {
      return !person.GridRows(Q("grd_jibun_detail"), {3}).front().front().isEmpty();
    });
    person.WaitIdle();
    std::vector<QStringList> details = person.GridRows(Q("grd_jibun_detail"), {2, 3, 4, 5, 6});
    ASSERT_GE(details.size(), 3U);
    EXPECT_EQ(details[0][3], Q("JUA0001"));
    EXPECT_EQ(details[0][4], Q("0001"));

    // The group 아파트 given to the first two addresses, then saved.
    const Texts groups = Column(person.GridRows(Q("grd_group1"), {1}), 0);
    const int apartment =
        static_cast<int>(std::find(groups.begin(), groups.end(), "아파트") - groups.begin()) + 1;
    person.ClickCheckBox(Q("grd_group1"), apartment);
    EXPECT_TRUE(person.Ticked(Q("grd_group1"), apartment));
    person.ClickCell(Q("grd_jibun_detail"), 1, 2);
    person.ClickCell(Q("grd_jibun_detail"), 2, 2);
    person.WaitUntil("the group names on both rows", [&] {
      const Texts names = Column(person.GridRows(Q("grd_jibun_detail"), {2}), 0);
      return names.size() >= 2 && names[0] == "아파트" && names[1] == "아파트";
    });
    person.Snapshot("zone-with-groups");
    person.Click(Q("btn_jibun_detail_save"));
    ExpectIdleWithoutMessage(person, "the detail save");
    zone_a_on_screen = person.GridRows(Q("grd_jibun_detail"), {2, 3, 4});
    EXPECT_EQ(zone_a_on_screen.size(), details.size());

    // A group of the shop's own, its name longer than the table keeps: the
    // cell takes what fits (20 bytes of CP949) and the save keeps exactly that.
    person.ClickCell(Q("grd_group1"), 1, 1);
    person.PressKey(Q("grd_group1_view"), Qt::Key_Insert);
    person.WaitUntil("a blank group row", [&] {
      return person.GridRows(Q("grd_group1"), {1}).size() == kDefaultGroups.size() + 1;
    });
    person.TypeInCell(Q("grd_group1"), Q("빌라/주택/오피스텔/원룸"));
    EXPECT_EQ(Column(person.GridRows(Q("grd_group1"), {1}), 0)[0], kOwnGroup);
    person.Click(Q("btn_group1_save"));
    ExpectIdleWithoutMessage(person, "the group save");
    EXPECT_EQ(Sorted(Column(person.GridRows(Q("grd_group1"), {1}), 0)), Sorted(kGroupsNow));

    // The zone exported for Excel, where the operator chooses.
    const fs::path csv = pc_.path() / "바탕화면" / "여의도.csv";
    fs::create_directories(csv.parent_path());
    person.Click(Q("btn_excel_jibun"));
    const QString proposed = person.SaveFileAs(csv);
#ifdef _WIN32
    // The system's dialog shows the name, in the root folder it opens.
    EXPECT_EQ(proposed, Q("여의도동.csv"));
#else
    EXPECT_EQ(proposed, QString::fromStdString((Root() / "여의도동.csv").string()));
#endif
    person.Answer(Q("변환 작업이 완료 되었습니다."));
    const std::string csv_text = Cp949ToUtf8(ReadFile(csv));
    EXPECT_NE(csv_text.find("아파트"), std::string::npos);
    EXPECT_NE(csv_text.find(zone_a_on_screen[0][1].toStdString()), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv_text.begin(), csv_text.end(), '\n')),
              details.size() + 1);
    EXPECT_NE(csv_text.find("\r\n"), std::string::npos);
    // Exported again under the name without ".csv": the file written is the
    // same 여의도.csv, and the program asks about that file, once, in Korean.
    person.Click(Q("btn_excel_jibun"));
    person.SaveFileAs(csv.parent_path() / "여의도");
    const SeenMessage replace = person.Answer(Q("이미 있습니다"));
    EXPECT_EQ(replace.caption, Q("엑셀/문서"));
    EXPECT_EQ(replace.text,
              QString::fromStdString(csv.string()) + Q(" 파일이 이미 있습니다.\n바꾸시겠습니까?"));
    EXPECT_EQ(replace.buttons.size(), 2);
    EXPECT_TRUE(replace.buttons.contains(Q("취소")));
    person.Answer(Q("변환 작업이 완료 되었습니다."));
    EXPECT_EQ(Cp949ToUtf8(ReadFile(csv)), csv_text);
    EXPECT_FALSE(fs::exists(csv.parent_path() / "여의도"));

    // Saved at the head office: no message when it went well.
    person.Click(Q("btn_send_jibun"));
    ExpectIdleWithoutMessage(person, "the save at the head office");

    person.CloseWindow(Q("mainf"));
  });

  // On disk: two zones, the downloaded details, two of them in group 1.
  zones_saved = LocalZones();
  details_saved = LocalDetails();
  groups_saved = LocalGroups();
  ASSERT_EQ(zones_saved.size(), 2U);
  EXPECT_EQ(zones_saved[0][0], "A0001");
  EXPECT_EQ(zones_saved[0][1], kZoneA);
  EXPECT_EQ(zones_saved[1][1], kZoneB);
  ASSERT_EQ(details_saved.size(), zone_a_on_screen.size());
  EXPECT_EQ(std::count_if(details_saved.begin(), details_saved.end(),
                          [](const auto& row) { return row[4] == "1"; }),
            2);

  // At the head office: the same zones, details and groups.
  EXPECT_EQ(OfficeRows("SELECT code, addr FROM zone WHERE account = 'demo' AND pending = 0 "
                       "ORDER BY code"),
            (Rows{{"A0001", kZoneA}, {"A0002", kZoneB}}));
  const Rows office_details = OfficeRows(
      "SELECT code, dcode, daddr, dbunji, gno FROM detail WHERE account = 'demo' "
      "AND pending = 0 ORDER BY code, dcode");
  ASSERT_EQ(office_details.size(), details_saved.size());
  for (std::size_t i = 0; i < office_details.size(); ++i) {
    EXPECT_EQ(office_details[i][0], details_saved[i][0]);
    EXPECT_EQ(office_details[i][1], details_saved[i][1]);
    EXPECT_EQ(office_details[i][4], details_saved[i][4]);
  }
  EXPECT_EQ(OfficeRows("SELECT count(*) FROM address_group WHERE account = 'demo' AND "
                       "pending = 0"),
            (Rows{{std::to_string(kGroupsNow.size())}}));

  // The PC loses its tables; the settings file with the remembered id stays.
  fs::remove_all(Store());
  ASSERT_TRUE(fs::exists(Root() / "kelvane.ini"));

  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/true);
    EXPECT_EQ(person.GridRows(Q("grd_jibun_master"), {1}),
              std::vector<QStringList>{QStringList{QString()}});
    person.Click(Q("btn_receive_jibun"));
    person.Answer(Q("예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다."));
    ExpectIdleWithoutMessage(person, "the fetch from the head office");
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kZoneB, kZoneA}));
    // The zone's addresses are local again: shown at once, groups and all.
    person.ClickCell(Q("grd_jibun_master"), 2, 1);
    person.WaitUntil("the addresses of 여의도동", [&] {
      return person.GridRows(Q("grd_jibun_detail"), {2, 3, 4}) == zone_a_on_screen;
    });
    person.CloseWindow(Q("mainf"));
  });

  EXPECT_EQ(LocalZones(), zones_saved);
  EXPECT_EQ(LocalDetails(), details_saved);
  EXPECT_EQ(LocalGroups(), groups_saved);

  // The next morning: the id is remembered and everything is where it was.
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/true, kGroupsNow);
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kZoneB, kZoneA}));
    person.CloseWindow(Q("mainf"));
  });
  EXPECT_EQ(LocalDetails(), details_saved);
}

}  // namespace
}  // namespace kelvane::test
