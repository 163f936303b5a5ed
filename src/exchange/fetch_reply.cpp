/*
 * Reads a base DB reply in two steps. ReadFetchHead checks the top-level members and decides
 * whether local data is to be replaced and which lists are read; WalkFetchRows then hands the rows
 * of those lists to a sink, one at a time. The head has to come first, because the walk relies on
 * its flags and does not check the lists again. The values of a row are placed in the order of the
 * placeholders in the insert statements at the end, so a change to one needs the same change to
 * the other.
 */
#include "exchange/fetch_reply.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "common/global_module.h"

namespace kelvane {

namespace {

// Blanks and control characters off both ends, as Trim does, without a copy.
std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  // The result points into the bytes of `text` and is valid only as long as they are. A text of
  // blanks alone gives an empty view, since `end` never passes `begin`.
  return text.substr(begin, end - begin);
}

// Walks one list row by row, reading the members `names`. `read` fills the
// values of one row and throws ReplyError when the row lacks a member; such a
// row is skipped.
template <std::size_t N, typename ReadRow, typename Take>
void WalkList(ReplyStream& reply, const char* list, std::span<const std::string_view> names,
              FetchRowSink& sink, ReadRow read, Take take) {
  reply.WalkList(list, names, [&](const ReplyStream::Row& row) {
    // Made anew for each row, so a value the reader does not set reaches the sink empty and not
    // with the previous row's content.
    FetchedValues<N> values{};
    try {
      read(row, values);
    } catch (const ReplyError& error) {
      sink.Skipped({list, row.index(), error.what()});
      return;
    }
    // Outside the try block, so that an error thrown by the sink ends the walk and is not counted
    // as a skipped row.
    take(values);
  });
}

std::string_view Value(const ReplyStream::Row& row, std::string_view name) {
  return TrimmedView(row.View(name));
}

// A top-level member read as Reply::Int reads it.
std::int64_t IntOf(const ReplyStream::Member& member, std::string_view name) {
  if (!member.present) throw ReplyError("reply lacks " + std::string(name));
  // The counts must arrive as JSON strings; a bare number is refused.
  if (!member.is_text) throw ReplyError("member " + std::string(name) + " is not a text");
  try {
    return TextToInt(member.text);
  } catch (const ConversionError&) {
    // Turned into a ReplyError so that a count out of range is handled like any other unreadable
    // reply.
    throw ReplyError("member " + std::string(name) + " is out of range");
  }
}

void RequireList(const ReplyStream::Member& member, std::string_view name) {
  if (!member.present) throw ReplyError("reply lacks " + std::string(name));
  if (!member.is_list) throw ReplyError("member " + std::string(name) + " is not a list");
}

// The lookup in ReadFetchHead takes a name's position here as its index into the checked members.
constexpr std::string_view kHeadNames[] = {"results", "records", "records_detail",
                                            "records_group", "rows", "rows_detail",
                                            "rows_group"};
constexpr std::string_view kJibunZoneNames[] = {"code", "addr", "sido", "gugun", "dong", "ri"};
constexpr std::string_view kRoadZoneNames[] = {"code", "addr", "sido", "gugun", "dong"};
constexpr std::string_view kJibunDetailNames[] = {"code", "dcode", "daddr", "dbunji", "gno"};
constexpr std::string_view kRoadDetailNames[] = {"code",     "dcode", "daddr",    "ddong",
                                                 "dnewdong", "gno",   "dnewbunji"};
constexpr std::string_view kGroupNames[] = {"gno", "gname"};

// Keeps every row, for readers that want the reply as a whole.
class CollectingSink : public FetchRowSink {
 public:
  explicit CollectingSink(FetchedBaseDb& db) : db_(db) {}
  void Zone(const FetchedValues<6>& values) override { db_.zones.push_back(values); }
  void Detail(const FetchedValues<7>& values) override { db_.details.push_back(values); }
  void Group(const FetchedValues<2>& values) override { db_.groups.push_back(values); }
  void Skipped(const SkippedRow& row) override { db_.skipped.push_back(row); }

 private:
  FetchedBaseDb& db_;
};

}  // namespace

FetchHead ReadFetchHead(ReplyStream& reply) {
  const std::vector<ReplyStream::Member> members = reply.Check(kHeadNames);
  const auto member = [&](std::string_view name) -> const ReplyStream::Member& {
    // `name` must be one of kHeadNames: for any other, the search gives the end and the index
    // falls past the last name.
    return members[static_cast<std::size_t>(std::find(std::begin(kHeadNames),
                                                      std::end(kHeadNames), name) -
                                            std::begin(kHeadNames))];
  };
  FetchHead head;
  head.results = IntOf(member("results"), "results");
  head.records = IntOf(member("records"), "records");
  head.replace = head.results > 0 && head.records > 0;
  // Up to here only `results` and `records` are required, so a reply for an empty account may
  // leave out the other counts and all the lists. With `results` "1" and `records` "0" it returns
  // here.
  if (!head.replace) return head;
  // The counts only decide whether a list is read at all; a missing count,
  // or a list to be read that is missing, leaves the reply unreadable as a
  // whole.
  RequireList(member("rows"), "rows");
  head.details = IntOf(member("records_detail"), "records_detail") > 0;
  if (head.details) RequireList(member("rows_detail"), "rows_detail");
  head.groups = IntOf(member("records_group"), "records_group") > 0;
  if (head.groups) RequireList(member("rows_group"), "rows_group");
  return head;
}

void WalkFetchRows(ReplyStream& reply, const FetchHead& head, AddressSystem system,
                   FetchRowSink& sink) {
  const bool road = system == AddressSystem::Road;
  WalkList<6>(
      reply, "rows", road ? std::span<const std::string_view>(kRoadZoneNames) : kJibunZoneNames,
      sink,
      [&](const ReplyStream::Row& row, FetchedValues<6>& v) {
        v[0] = Value(row, "code");
        v[1] = Value(row, "addr");
        v[2] = Value(row, "sido");
        v[3] = Value(row, "gugun");
        v[4] = Value(row, "dong");
        // A road zone has no `ri`; its sixth value stays empty, and the road zone statement has
        // five placeholders.
        if (!road) v[5] = Value(row, "ri");
      },
      [&](const FetchedValues<6>& v) { sink.Zone(v); });
  if (head.details) {
    WalkList<7>(
        reply, "rows_detail",
        road ? std::span<const std::string_view>(kRoadDetailNames) : kJibunDetailNames, sink,
        [&](const ReplyStream::Row& row, FetchedValues<7>& v) {
          v[0] = Value(row, "code");
          v[1] = Value(row, "dcode");
          v[2] = Value(row, "daddr");
          if (road) {
            // A detail without a township keeps its road name in DONG.
            const std::string_view town = Value(row, "ddong");
            const std::string_view street = Value(row, "dnewdong");
            // Town A with street B gives A, B. An empty town with street B gives B and an empty
            // value, the same layout that the download writes to the table's DONG and RI only when
            // a road name is present.
            v[3] = town.empty() ? street : town;
            v[4] = town.empty() ? std::string_view() : street;
            v[5] = Value(row, "gno");
            v[6] = Value(row, "dnewbunji");
          } else {
            // A lot-number detail fills five values, with the lot number going to RI and the group
            // code to EXT1. The last two stay empty.
            v[3] = Value(row, "dbunji");
            v[4] = Value(row, "gno");
          }
        },
        [&](const FetchedValues<7>& v) { sink.Detail(v); });
  }
  if (head.groups) {
    WalkList<2>(
        reply, "rows_group", kGroupNames, sink,
        [&](const ReplyStream::Row& row, FetchedValues<2>& v) {
          v[0] = Value(row, "gno");
          v[1] = Value(row, "gname");
        },
        [&](const FetchedValues<2>& v) { sink.Group(v); });
  }
}

FetchedBaseDb ReadFetchReply(std::string_view body, AddressSystem system) {
  std::string owned;
  // Reserved before the copy, so the body and the room for the parser's padding share one
  // allocation.
  owned.reserve(body.size() + Reply::kParsePadding);
  owned.assign(body);
  // The result takes over the body, and the head and rows are read through its own `reply`, which
  // thus lives as long as the collected rows.
  FetchedBaseDb db(std::move(owned));
  const FetchHead head = ReadFetchHead(*db.reply);
  db.results = head.results;
  db.records = head.records;
  db.replace = head.replace;
  // The counts are already set, so a caller can still tell why there are no rows.
  if (!db.replace) return db;
  CollectingSink sink(db);
  WalkFetchRows(*db.reply, head, system, sink);
  return db;
}

// Zones and details share a table and are told apart by PART: a zone row has the fixed text 'ROAD'
// or 'JUSO' there, while a detail row has the value of its `code` member.
const char* ZoneInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) "
               "VALUES ('ROAD', ?, ?, ?, ?, ?)"
             : "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
               "VALUES ('JUSO', ?, ?, ?, ?, ?, ?)";
}

// The first value, `code`, goes to PART and the second, `dcode`, to CODE. The road form takes
// seven values and the lot-number form five.
const char* DetailInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)"
             : "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)";
}

// GROUP is an SQL keyword, hence the quotes. Both address systems keep their groups in this table,
// and the fixed PART lets a fetch replace one system's groups without touching the other's.
const char* GroupInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', ?, ?)"
             : "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', ?, ?)";
}

}  // namespace kelvane
