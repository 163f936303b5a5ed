#include "exchange/fetch_reply.h"

#include <utility>

namespace kelvane {

namespace {

// Blanks and control characters off both ends, as Trim does, without a copy.
std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Walks one list row by row. `read` fills the values of one row and throws
// ReplyError when the row lacks a member; such a row is skipped.
template <std::size_t N, typename ReadRow, typename Take>
void WalkList(const Reply& reply, const char* list, FetchRowSink& sink, ReadRow read, Take take) {
  const ReplyRows rows = reply.Rows(list);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    FetchedValues<N> values{};
    try {
      read(rows[i], values);
    } catch (const ReplyError& error) {
      sink.Skipped({list, i, error.what()});
      continue;
    }
    take(values);
  }
}

std::string_view Value(const ReplyRow& row, std::string_view name) {
  return TrimmedView(row.View(name));
}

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

FetchHead ReadFetchHead(const Reply& reply) {
  FetchHead head;
  head.results = reply.Int("results");
  head.records = reply.Int("records");
  head.replace = head.results > 0 && head.records > 0;
  if (!head.replace) return head;
  // The counts only decide whether a list is read at all; a missing count,
  // or a list to be read that is missing, leaves the reply unreadable as a
  // whole.
  (void)reply.Rows("rows");
  if (reply.Int("records_detail") > 0) (void)reply.Rows("rows_detail");
  if (reply.Int("records_group") > 0) (void)reply.Rows("rows_group");
  return head;
}

void WalkFetchRows(const Reply& reply, AddressSystem system, FetchRowSink& sink) {
  const bool road = system == AddressSystem::Road;
  WalkList<6>(
      reply, "rows", sink,
      [&](const ReplyRow& row, FetchedValues<6>& v) {
        v[0] = Value(row, "code");
        v[1] = Value(row, "addr");
        v[2] = Value(row, "sido");
        v[3] = Value(row, "gugun");
        v[4] = Value(row, "dong");
        if (!road) v[5] = Value(row, "ri");
      },
      [&](const FetchedValues<6>& v) { sink.Zone(v); });
  if (reply.Int("records_detail") > 0) {
    WalkList<7>(
        reply, "rows_detail", sink,
        [&](const ReplyRow& row, FetchedValues<7>& v) {
          v[0] = Value(row, "code");
          v[1] = Value(row, "dcode");
          v[2] = Value(row, "daddr");
          if (road) {
            // A detail without a township keeps its road name in DONG.
            const std::string_view town = Value(row, "ddong");
            const std::string_view street = Value(row, "dnewdong");
            v[3] = town.empty() ? street : town;
            v[4] = town.empty() ? std::string_view() : street;
            v[5] = Value(row, "gno");
            v[6] = Value(row, "dnewbunji");
          } else {
            v[3] = Value(row, "dbunji");
            v[4] = Value(row, "gno");
          }
        },
        [&](const FetchedValues<7>& v) { sink.Detail(v); });
  }
  if (reply.Int("records_group") > 0) {
    WalkList<2>(
        reply, "rows_group", sink,
        [&](const ReplyRow& row, FetchedValues<2>& v) {
          v[0] = Value(row, "gno");
          v[1] = Value(row, "gname");
        },
        [&](const FetchedValues<2>& v) { sink.Group(v); });
  }
}

FetchedBaseDb ReadFetchReply(std::string_view body, AddressSystem system) {
  FetchedBaseDb db(Reply::Parse(body));
  const FetchHead head = ReadFetchHead(db.reply);
  db.results = head.results;
  db.records = head.records;
  db.replace = head.replace;
  if (!db.replace) return db;
  CollectingSink sink(db);
  WalkFetchRows(db.reply, system, sink);
  return db;
}

const char* ZoneInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) "
               "VALUES ('ROAD', ?, ?, ?, ?, ?)"
             : "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
               "VALUES ('JUSO', ?, ?, ?, ?, ?, ?)";
}

const char* DetailInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)"
             : "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)";
}

const char* GroupInsertSql(AddressSystem system) {
  return system == AddressSystem::Road
             ? "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', ?, ?)"
             : "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', ?, ?)";
}

}  // namespace kelvane
