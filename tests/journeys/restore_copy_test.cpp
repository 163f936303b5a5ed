// The way back from a wrong fetch: the operator fetches the shop's base DB,
// then, signed in with another account of the head office, fetches that account's (other) data
// over it; "이전 자료 복원" lists the copy the second fetch kept, and one
// restore brings the shop's zone back to the grid and the table file.
#include <sqlite3.h>

#include <QTableWidget>
#include <filesystem>
#include <string>

#include "journeys/journey_fixture.h"

namespace kelvane::test {
namespace {

const char* const kShopZone = "서울특별시 영등포구 여의도동";
const char* const kOtherZone = "서울특별시 영등포구 당산동3가";

class RestoreCopy : public JourneyTest {
 protected:
  // Signs in with `id`, whatever id the sign-in remembers.
  static void SignInAs(Operator& person, const char* id) {
    person.WaitUntil("the sign-in dialog", [] { return Operator::Visible(Q("loginf")); });
    person.Type(Q("txt_id"), Q(id));
    person.Type(Q("txt_pass"), Q("demo"));
    person.PressKey(Q("txt_pass"), Qt::Key_Return);
    person.WaitUntil("the sign-in dialog to close", [] { return !Operator::Visible(Q("loginf")); });
    person.WaitIdle();
  }

  // One account's base DB at the head office: one zone, added and saved
  // from a PC that then loses its tables.
  void SaveAtTheOffice(const char* id, const char* town) {
    StartProgram([&](Operator& person) {
      SignInAs(person, id);
      AddZones(person, "영등포", {town});
      person.WaitIdle();
      person.Click(Q("btn_send_jibun"));
      ExpectIdleWithoutMessage(person, "the save at the head office");
      person.CloseWindow(Q("mainf"));
    });
    std::filesystem::remove_all(Store());
  }

  // A second account of the head office, with the demo account's password.
  void AddAccount(const char* id) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Office().db_path().string().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);  // the office may be writing its log of requests
    const std::string insert =
        std::string(
            "INSERT INTO account (id, password_hash, level, company, changeip, dbserver) "
            "SELECT '") +
        id +
        "', password_hash, level, '다른 가게', changeip, dbserver FROM account WHERE id = 'demo'";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, insert.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  static void Fetch(Operator& person) {
    person.Click(Q("btn_receive_jibun"));
    person.Answer(Q("예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다."));
    ExpectIdleWithoutMessage(person, "the fetch from the head office");
  }
};

TEST_F(RestoreCopy, AWrongFetchIsUndoneWithOneRestore) {
  AddAccount("other");
  SaveAtTheOffice("demo", kShopZone);
  SaveAtTheOffice("other", kOtherZone);

  // The shop's own data fetched.
  Rows shop_zones, shop_details;
  StartProgram([&](Operator& person) {
    SignInAs(person, "demo");
    Fetch(person);
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kShopZone}));
    person.CloseWindow(Q("mainf"));
  });
  shop_zones = LocalZones();
  shop_details = LocalDetails();
  ASSERT_EQ(shop_zones.size(), 1u);

  StartProgram([&](Operator& person) {
    // Signed in with the other account by mistake, and fetched.
    SignInAs(person, "other");
    Fetch(person);
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kOtherZone}));

    person.Click(Q("btn_restore_copy"));
    person.WaitUntil("the list of kept copies",
                     [] { return Operator::Visible(Q("kept_copies")) != nullptr; });
    // Newest first: the copy the wrong fetch kept, of the shop's one zone.
    const std::vector<QStringList> rows = person.OnGui([] {
      std::vector<QStringList> shown;
      auto* table = qobject_cast<QTableWidget*>(Operator::Visible(Q("grd_kept_copies")));
      for (int row = 0; table != nullptr && row < table->rowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < table->columnCount(); ++col) cells << table->item(row, col)->text();
        shown.push_back(cells);
      }
      return shown;
    });
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1], Q("지번"));
    EXPECT_EQ(rows[0][2], Q("1"));
    EXPECT_EQ(rows[0][3].toLongLong(), static_cast<long long>(shop_details.size()));
    // Nothing can be restored before a copy is picked.
    EXPECT_FALSE(person.OnGui([] { return Operator::Visible(Q("btn_restore"))->isEnabled(); }));
    person.OnGui(
        [] { qobject_cast<QTableWidget*>(Operator::Visible(Q("grd_kept_copies")))->selectRow(0); });
    person.Snapshot("restore-list");
    person.Click(Q("btn_restore"));
    const SeenMessage asked = person.Answer(Q("복원하시겠습니까?"));
    EXPECT_TRUE(asked.buttons.contains(Q("취소")));
    const SeenMessage told = person.Answer(Q("자료를 복원했습니다."));
    EXPECT_TRUE(told.text.contains(Q("구역 1,")));
    person.WaitIdle();
    EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), (Texts{kShopZone}));
    person.CloseWindow(Q("mainf"));
  });
  EXPECT_EQ(LocalZones(), shop_zones);
  EXPECT_EQ(LocalDetails(), shop_details);
}

}  // namespace
}  // namespace kelvane::test
