/*
 * Drives the address search and the end-of-work check through the operator's clicks and waits,
 * each step waiting for the screen to change before the next acts on it.
 */
#include "journeys/journey_fixture.h"

#include <fstream>
#include <iterator>

namespace kelvane::test {

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void JourneyTest::AddZones(Operator& person, const char* district, const Texts& towns) {
  person.Click(Q("btn_jibun_master_save"));
  person.WaitUntil("the address search", [] { return Operator::Visible(Q("addressf")); });
  person.Type(Q("txt_jibun_search"), Q(district));
  person.Click(Q("btn_jibun_search"));
  // Needs at least two rows, so a district listing a single town never meets it.
  person.WaitUntil(std::string("the towns of ") + district,
                   [&] { return person.GridRows(Q("grd_address"), {1}).size() > 1; });
  const std::vector<QStringList> found = person.GridRows(Q("grd_address"), {1, 2, 3, 4});
  Texts ticked;
  for (std::size_t row = 0; row < found.size(); ++row) {
    // Trimming drops the space an empty last column leaves: "A", "B", "C", "" gives "A B C".
    const std::string place = found[row].join(QLatin1Char(' ')).trimmed().toStdString();
    if (std::find(towns.begin(), towns.end(), place) != towns.end()) {
      person.ClickCheckBox(Q("grd_address"), static_cast<int>(row) + 1);
      ticked.push_back(place);
    }
  }
  // A failure returns before the save; a town listed twice also fails.
  ASSERT_EQ(Sorted(ticked), Sorted(towns)) << "the search did not list every town";
  person.Click(Q("btn_jibun_save"));
  person.WaitUntil("the address search to close", [] { return !Operator::Visible(Q("addressf")); });
  person.WaitIdle();
}

void JourneyTest::ExpectIdleWithoutMessage(Operator& person, const std::string& after) {
  person.WaitUntil(after + " to end", [&] {
    // While the panel shows, even an open message does not count as the end.
    if (Operator::Visible(Q("pnl_loading")) != nullptr) return false;
    return person.OpenMessage().has_value() || Operator::Visible(Q("mainf")) != nullptr;
  });
  person.WaitIdle(std::chrono::milliseconds(2000));
  const std::optional<SeenMessage> message = person.OpenMessage();
  // The message is read only on failure, when it has a value.
  EXPECT_FALSE(message.has_value()) << after << " showed: " << message->text.toStdString();
}

}  // namespace kelvane::test
