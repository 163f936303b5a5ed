// The operator tending zones already set up: deleting a zone's addresses
// (they download again), deleting a zone (its addresses go with it), and
// registering addresses for automatic addition at the shops, then removing
// one. The screen, the table files and the head office's database agree.
#include <string>
#include <vector>

#include "journeys/journey_fixture.h"

namespace kelvane::test {
namespace {

const char* const kYeouido = "서울특별시 영등포구 여의도동";
const char* const kDangsan = "서울특별시 영등포구 당산동3가";

class ZoneCare : public JourneyTest {
 protected:
  std::string ZoneCode(const char* address) const {
    for (const auto& zone : LocalZones()) {
      if (zone[1] == address) return zone[0];
    }
    return {};
  }

  // Clicks the zone in row `row` of the zone grid and waits for its addresses.
  static std::vector<QStringList> OpenZone(Operator& person, int row) {
    person.ClickCell(Q("grd_jibun_master"), row, 1);
    person.WaitUntil("the zone's addresses", [&] {
      return !person.GridRows(Q("grd_jibun_detail"), {3}).front().front().isEmpty();
    });
    person.WaitIdle();
    return person.GridRows(Q("grd_jibun_detail"), {3, 4});
  }
};

TEST_F(ZoneCare, DeletedAddressesComeBackAndADeletedZoneTakesItsAddressesWithIt) {
  std::string yeouido_code;
  std::size_t downloaded_count = 0;
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/false);
    AddZones(person, "영등포", {kYeouido, kDangsan});
    ASSERT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kDangsan, kYeouido}));
    const std::vector<QStringList> downloaded = OpenZone(person, 2);
    downloaded_count = downloaded.size();
    yeouido_code = ZoneCode(kYeouido);

    // Every address of the zone ticked and deleted: the zone has none left,
    // so its list is downloaded again.
    person.Click(Q("chk_jibun_detail"));
    person.WaitUntil("every address ticked", [&] {
      for (int row = 1; row <= static_cast<int>(downloaded.size()); ++row) {
        if (!person.Ticked(Q("grd_jibun_detail"), row)) return false;
      }
      return true;
    });
    person.Click(Q("btn_jibun_detail_del"));
    const SeenMessage asked = person.Answer(Q("삭제하시겠습니까?"));
    EXPECT_EQ(asked.caption, Q("삭제확인"));
    person.WaitUntil("the addresses downloaded again", [&] {
      return person.GridRows(Q("grd_jibun_detail"), {3, 4}) == downloaded;
    });
    person.WaitIdle();

    // The ticked zone deleted: the other stays, the detail grid empties.
    person.ClickCheckBox(Q("grd_jibun_master"), 2);
    person.Click(Q("btn_jibun_master_del"));
    person.Answer(Q("삭제하시겠습니까?"));
    person.WaitUntil("only 당산동3가 listed", [&] {
      return Column(person.GridRows(Q("grd_jibun_master"), {1}), 0) == Texts{kDangsan};
    });
    EXPECT_EQ(person.GridRows(Q("grd_jibun_detail"), {3}),
              std::vector<QStringList>{QStringList{QString()}});
    person.CloseWindow(Q("mainf"));
  });
  ASSERT_FALSE(yeouido_code.empty());
  EXPECT_GT(downloaded_count, 0U);
  EXPECT_EQ(LocalZones().size(), 1U);
  EXPECT_EQ(LocalZones()[0][1], kDangsan);
  for (const auto& detail : LocalDetails()) EXPECT_NE(detail[0], "JU" + yeouido_code);
}

TEST_F(ZoneCare, AddressesRegisteredForAutomaticAdditionAndOneRemoved) {
  std::vector<QStringList> registered_on_screen;
  StartProgram([&](Operator& person) {
    SignIn(person, "demo", /*id_remembered=*/false);
    AddZones(person, "영등포", {kYeouido});
    OpenZone(person, 1);
    // Registration works on the head office's copy: saved there first.
    person.Click(Q("btn_send_jibun"));
    ExpectIdleWithoutMessage(person, "the save at the head office");

    person.Click(Q("btn_auto_addr"));
    person.WaitUntil("the auto-registration dialog",
                     [] { return Operator::Visible(Q("setaddrf")) != nullptr; });
    person.WaitUntil("the head office's zones", [&] {
      return Column(person.GridRows(Q("grd_jibun_master"), {1}), 0) == Texts{kYeouido};
    });
    person.ClickCell(Q("grd_jibun_master"), 1, 1);
    person.WaitUntil("the zone's addresses in the dialog",
                     [&] { return person.GridRows(Q("grd_jibun_detail"), {2}).size() > 2; });
    const std::vector<QStringList> details = person.GridRows(Q("grd_jibun_detail"), {2, 3});
    person.ClickCheckBox(Q("grd_jibun_detail"), 1);
    person.ClickCheckBox(Q("grd_jibun_detail"), 2);
    person.Click(Q("btn_jibun_save"));
    person.Answer(Q("등록 성공"));
    person.WaitUntil("both addresses registered", [&] {
      return person.GridRows(Q("grd_jibun_addr_change"), {2, 3}).size() == 2;
    });
    EXPECT_EQ(person.GridRows(Q("grd_jibun_addr_change"), {2, 3}),
              (std::vector<QStringList>{details[0], details[1]}));

    person.ClickCheckBox(Q("grd_jibun_addr_change"), 1);
    person.Click(Q("btn_jibun_del"));
    person.Answer(Q("삭제하면 복구 할 수 없습니다."));
    person.Answer(Q("삭제 성공"));
    // The list is emptied before it is asked for again: wait for its row.
    person.WaitUntil("one address left registered", [&] {
      const auto rows = person.GridRows(Q("grd_jibun_addr_change"), {2, 3});
      return rows.size() == 1 && !rows[0][0].isEmpty();
    });
    registered_on_screen = person.GridRows(Q("grd_jibun_addr_change"), {2, 3});
    person.Click(Q("btn_jibun_close"));
    person.WaitUntil("the dialog to close",
                     [] { return Operator::Visible(Q("setaddrf")) == nullptr; });
    person.CloseWindow(Q("mainf"));
  });
  ASSERT_EQ(registered_on_screen.size(), 1U);
  EXPECT_EQ(
      OfficeRows("SELECT apt, bunji FROM registration WHERE account = 'demo'"),
      (Rows{{registered_on_screen[0][0].toStdString(), registered_on_screen[0][1].toStdString()}}));
}

}  // namespace
}  // namespace kelvane::test
