// Fuzz target: every reader of a server reply. The first byte picks the
// reader (its value modulo the number of readers; above that, a variant: an
// administrator-app sign-in for the sign-in reader), the rest is the reply body as the server would
// send it. A reader may refuse a reply (ReplyError, and for the sign-in's own count also
// ConversionError); anything else that escapes, a crash, a hang or a read out
// of bounds is a fault, and so is a result that breaks the reader's promises
// checked below.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/global_module.h"
#include "common/grid.h"
#include "common/text.h"
#include "exchange/download_reply.h"
#include "exchange/fetch_reply.h"
#include "exchange/save_reply.h"
#include "fuzz/fuzz_check.h"
#include "lookup/catalogue_rows.h"
#include "net/reply.h"

namespace kelvane::fuzz {
namespace {

enum class Reader : std::uint8_t {
  kEnvelope,
  kFetchJibun,
  kFetchRoad,
  kSave,
  kDownloadJibun,
  kDownloadRoad,
  kCatalogueJibun,
  kCatalogueRoad,
  kSignIn,
  kAutoRegistration,
  kCount
};

bool IsTrimmed(std::string_view text) {
  return text.empty() || (static_cast<unsigned char>(text.front()) > 0x20 &&
                          static_cast<unsigned char>(text.back()) > 0x20);
}

// Every text a reader hands on has passed through the Korean code page: the
// store refuses anything else, so a text that does not fit would lose its row.
void RequireProgramText(std::string_view text) {
  Require(IsValidUtf8(text), "a text read from a reply is valid UTF-8");
  Require(FitsCp949(text), "a text read from a reply fits the Korean code page");
}

void RequireReaderText(std::string_view text) {
  RequireProgramText(text);
  Require(IsTrimmed(text), "a value read from a reply row is trimmed");
}

// The whole envelope: every member the commands use, every list and its rows.
void ReadEnvelope(std::string_view body) {
  const std::string decoded = DecodeReplyText(body);
  RequireProgramText(decoded);
  Require(DecodeReplyText(decoded) == decoded, "decoding a decoded reply changes nothing");

  const Reply reply = Reply::Parse(body);
  Require(reply.DecodedText() == decoded, "the reply's text is the decoded body");
  Require(Reply::ParseOwned(std::string(body)).DecodedText() == decoded,
          "a body parsed where it lies reads as a copy does");
  for (const char* name :
       {"results", "records", "msg", "serverdate", "records_detail", "records_group"}) {
    if (!reply.Has(name)) continue;
    try {
      RequireProgramText(reply.View(name));
      Require(reply.Text(name) == reply.View(name), "Text and View of a member agree");
      const std::int64_t number = reply.Int(name);
      Require(number >= INT32_MIN && number <= INT32_MAX, "a member's number is 32-bit");
    } catch (const ReplyError&) {
      // A list or an object where a text belongs, or a number out of range.
    }
  }
  for (ResultsCheck check :
       {ResultsCheck::Trimmed, ResultsCheck::AsReceived, ResultsCheck::WholeNumber}) {
    if (reply.Succeeded(check)) Require(reply.Int("records") > 0, "success needs records > 0");
  }
  if (reply.Succeeded(ResultsCheck::AsReceived)) {
    Require(reply.Succeeded(ResultsCheck::Trimmed), "as received implies trimmed");
  }
  for (const char* list : {"rows", "rows_detail", "rows_group"}) {
    if (!reply.Has(list)) continue;
    std::optional<ReplyRows> listed;
    try {
      listed.emplace(reply.Rows(list));
    } catch (const ReplyError&) {
      continue;  // not a list
    }
    const ReplyRows& rows = *listed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      try {
        const ReplyRow row = rows[i];
        for (const char* member : {"code", "addr", "sido", "gugun", "dong", "ri", "apt", "bunji",
                                   "dcode", "daddr", "gno", "gname"}) {
          if (row.Has(member)) RequireProgramText(row.View(member));
        }
      } catch (const ReplyError&) {
        // A row that is not an object, or a member that is not a text.
      }
    }
    bool past_end_refused = false;
    try {
      rows[rows.size()];
    } catch (const ReplyError&) {
      past_end_refused = true;
    }
    Require(past_end_refused, "a row past the list is refused");
  }
}

template <std::size_t N>
void RequireValues(const std::vector<FetchedValues<N>>& rows) {
  for (const auto& values : rows) {
    for (std::string_view value : values) RequireReaderText(value);
  }
}

// What the fetch must read, worked out from the whole-tree reading (Reply):
// the fetch reads the body as a stream, and the two must agree on every
// reply, whole or broken.
struct ExpectedFetch {
  bool replace = false;
  std::vector<std::vector<std::string>> zones, details, groups;
  std::vector<std::pair<std::string, std::size_t>> skipped;  // list, index
};

std::string TrimmedText(const ReplyRow& row, const char* name) { return Trim(row.Text(name)); }

// Throws ReplyError where the fetch must refuse the reply as a whole.
ExpectedFetch ExpectFetch(std::string_view body, AddressSystem system) {
  const Reply reply = Reply::Parse(body);
  ExpectedFetch expected;
  // Both counts are read, whatever the first says.
  const std::int64_t results = reply.Int("results");
  const std::int64_t records = reply.Int("records");
  expected.replace = results > 0 && records > 0;
  if (!expected.replace) return expected;
  const ReplyRows zones = reply.Rows("rows");
  const bool details = reply.Int("records_detail") > 0;
  const ReplyRows detail_rows = details ? reply.Rows("rows_detail") : ReplyRows(zones);
  const bool groups = reply.Int("records_group") > 0;
  const ReplyRows group_rows = groups ? reply.Rows("rows_group") : ReplyRows(zones);
  const bool road = system == AddressSystem::Road;
  const auto walk = [&](const char* list, const ReplyRows& rows, auto read, auto& into) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      try {
        into.push_back(read(rows[i]));
      } catch (const ReplyError&) {
        expected.skipped.emplace_back(list, i);
      }
    }
  };
  walk("rows", zones, [&](const ReplyRow& row) {
    std::vector<std::string> v;
    for (const char* name : {"code", "addr", "sido", "gugun", "dong"}) v.push_back(TrimmedText(row, name));
    v.push_back(road ? "" : TrimmedText(row, "ri"));
    return v;
  }, expected.zones);
  if (details) {
    walk("rows_detail", detail_rows, [&](const ReplyRow& row) {
      std::vector<std::string> v;
      for (const char* name : {"code", "dcode", "daddr"}) v.push_back(TrimmedText(row, name));
      if (road) {
        const std::string town = TrimmedText(row, "ddong");
        const std::string street = TrimmedText(row, "dnewdong");
        v.push_back(town.empty() ? street : town);
        v.push_back(town.empty() ? "" : street);
        v.push_back(TrimmedText(row, "gno"));
        v.push_back(TrimmedText(row, "dnewbunji"));
      } else {
        v.push_back(TrimmedText(row, "dbunji"));
        v.push_back(TrimmedText(row, "gno"));
        v.push_back("");
        v.push_back("");
      }
      return v;
    }, expected.details);
  }
  if (groups) {
    walk("rows_group", group_rows, [&](const ReplyRow& row) {
      return std::vector<std::string>{TrimmedText(row, "gno"), TrimmedText(row, "gname")};
    }, expected.groups);
  }
  return expected;
}

template <std::size_t N>
std::vector<std::vector<std::string>> Texts(const std::vector<FetchedValues<N>>& rows) {
  std::vector<std::vector<std::string>> texts;
  for (const auto& values : rows) texts.emplace_back(values.begin(), values.end());
  return texts;
}

void ReadFetch(std::string_view body, AddressSystem system) {
  std::optional<ExpectedFetch> expected;
  try {
    expected = ExpectFetch(body, system);
  } catch (const ReplyError&) {
  }
  std::optional<FetchedBaseDb> db;
  try {
    db.emplace(ReadFetchReply(body, system));
  } catch (const ReplyError&) {
  }
  Require(expected.has_value() == db.has_value(),
          "the fetch refuses a reply as a whole exactly when the whole-tree reading does");
  if (!db) return;
  Require(db->replace == (db->results > 0 && db->records > 0), "replace follows results, records");
  Require(db->replace == expected->replace, "the fetch and the whole-tree reading agree on replace");
  if (!db->replace) {
    Require(db->zones.empty() && db->details.empty() && db->groups.empty() && db->skipped.empty(),
            "a reply that replaces nothing reads no rows");
    return;
  }
  Require(Texts(db->zones) == expected->zones, "the fetch reads the zones as the tree does");
  Require(Texts(db->details) == expected->details, "the fetch reads the details as the tree does");
  Require(Texts(db->groups) == expected->groups, "the fetch reads the groups as the tree does");
  std::vector<std::pair<std::string, std::size_t>> skipped;
  for (const SkippedRow& row : db->skipped) skipped.emplace_back(row.list, row.index);
  Require(skipped == expected->skipped, "the fetch skips the rows the tree cannot read");
  RequireValues(db->zones);
  RequireValues(db->details);
  RequireValues(db->groups);
}

void ReadSave(std::string_view body) {
  const bool accepted = SaveReplyAccepted(body);
  if (!accepted) return;
  const Reply reply = Reply::Parse(body);
  Require(Trim(reply.View("results")) == "1" && reply.Int("records") > 0,
          "an accepted save has results 1 and records > 0");
}

void ReadDownload(std::string_view body, AddressSystem system) {
  const Reply reply = Reply::Parse(body);
  if (!DownloadReplyUsable(reply)) return;
  const DownloadedList list = ReadDownloadedRows(reply, system);
  Require(list.listed == reply.Rows("rows").size(), "listed is the length of the list");
  Require(list.rows.size() <= list.listed, "rows read <= rows present");
  Require(list.cut_short == (list.rows.size() < list.listed), "cut short iff rows were left");
  for (const DownloadedAddress& address : list.rows) {
    for (const std::string* field : {&address.apt, &address.bunji, &address.ri, &address.dong}) {
      RequireReaderText(*field);
    }
    if (system == AddressSystem::Jibun) {
      Require(address.ri.empty() && address.dong.empty(), "a lot-number row reads apt, bunji");
    }
  }
}

// As the address search dialog fills its result grid.
void ReadCatalogue(std::string_view body, bool road) {
  Grid grid = MakeAddressGrid();
  ClearGrid(grid);
  const Reply reply = Reply::Parse(body);
  if (!reply.Succeeded(ResultsCheck::Trimmed)) return;
  const ReplyRows rows = reply.Rows("rows");
  if (rows.empty()) return;
  if (road) {
    int grid_rows = 1;  // the blank row of an empty grid
    bool last_row_blank = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CatalogueRow entry = ReadCatalogueRow(rows[i], true);
      RequireReaderText(entry.dongtype);
      // A merged entry takes a new row, unless the last row is still blank
      // (no province): the grid's first row, or an entry without one.
      if (MergeRoadRow(grid, entry)) {
        if (!last_row_blank) ++grid_rows;
        last_row_blank = entry.sido.empty();
      }
      Require(grid.DataRowCount() == grid_rows,
              "one grid row per merged entry, a blank row filled first");
    }
  } else {
    grid.SetRowCount(grid.HeaderRows() + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CatalogueRow entry = ReadCatalogueRow(rows[i], false);
      WriteJibunRow(grid, grid.FirstDataRow() + static_cast<int>(i), entry);
      Require(
          grid.Cell(grid.FirstDataRow() + static_cast<int>(i), address_col::kSido) == entry.sido,
          "the entry is in its row");
    }
    Require(grid.DataRowCount() == static_cast<int>(rows.size()), "one grid row per entry");
  }
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    for (int col = address_col::kSido; col <= address_col::kTownSerial; ++col) {
      RequireReaderText(grid.Cell(row, col));
    }
  }
}

// The members of a sign-in reply, read in the order the sign-in dialog reads
// them; an administrator-app sign-in also reads the center's id.
void ReadSignIn(std::string_view body, bool admin) {
  const Reply reply = Reply::Parse(body);
  const std::string results = Trim(reply.Text("results"));
  const std::string records = Trim(reply.Text("records"));
  const std::string message =
      reply.Has("msg") ? Trim(reply.Text("msg")) : std::string(reply.DecodedText());
  const std::string server_date = Trim(reply.Text("serverdate"));
  RequireProgramText(message);
  RequireProgramText(server_date);
  if (results == "1" && TextToInt(records) > 0) {
    const ReplyRow row = reply.Rows("rows")[0];
    if (admin) RequireReaderText(Trim(row.Text("centerid")));
    for (const char* member : {"level", "company", "changeip", "dbserver"}) {
      RequireReaderText(Trim(row.Text(member)));
    }
  }
}

// The three lists of the auto-registration dialog.
void ReadAutoRegistration(std::string_view body) {
  const Reply reply = Reply::Parse(body);
  if (!reply.Succeeded(ResultsCheck::AsReceived)) return;
  for (const char* list : {"rows", "rows_detail"}) {
    if (!reply.Has(list)) continue;
    const ReplyRows rows = reply.Rows(list);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ReplyRow row = rows[i];
      for (const char* member : {"addr", "sido", "gugun", "dong", "ri", "code", "gno", "daddr",
                                 "dbunji", "apt", "bunji"}) {
        if (row.Has(member)) RequireReaderText(Trim(row.View(member)));
      }
    }
  }
}

// `variant` is the part of the first byte above the reader's number.
void Read(Reader reader, int variant, std::string_view body) {
  switch (reader) {
    case Reader::kEnvelope:
      return ReadEnvelope(body);
    case Reader::kFetchJibun:
      return ReadFetch(body, AddressSystem::Jibun);
    case Reader::kFetchRoad:
      return ReadFetch(body, AddressSystem::Road);
    case Reader::kSave:
      return ReadSave(body);
    case Reader::kDownloadJibun:
      return ReadDownload(body, AddressSystem::Jibun);
    case Reader::kDownloadRoad:
      return ReadDownload(body, AddressSystem::Road);
    case Reader::kCatalogueJibun:
      return ReadCatalogue(body, false);
    case Reader::kCatalogueRoad:
      return ReadCatalogue(body, true);
    case Reader::kSignIn:
      return ReadSignIn(body, variant % 2 == 1);
    case Reader::kAutoRegistration:
    case Reader::kCount:
      break;
  }
  ReadAutoRegistration(body);
}

}  // namespace
}  // namespace kelvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::fuzz;
  if (size == 0) return 0;
  constexpr auto kReaders = static_cast<std::uint8_t>(Reader::kCount);
  const auto reader = static_cast<Reader>(data[0] % kReaders);
  const int variant = data[0] / kReaders;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    Read(reader, variant, body);
  } catch (const ReplyError&) {
    // A refused reply: the callers end quietly on it.
  } catch (const ConversionError&) {
    // The sign-in's own reading of `records`; its dialog ends the attempt on it.
  }
  return 0;
}
