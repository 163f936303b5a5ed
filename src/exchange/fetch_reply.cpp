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

// Reads one list row by row. `read` fills the values of one row and throws
// ReplyError when the row lacks a member; such a row is skipped.
template <std::size_t N, typename ReadRow>
void ReadList(const Reply& reply, const char* list, std::vector<FetchedValues<N>>& out,
              std::vector<SkippedRow>& skipped, ReadRow read) {
  const ReplyRows rows = reply.Rows(list);
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    try {
      const ReplyRow row = rows[i];
      FetchedValues<N> values{};
      read(row, values);
      out.push_back(values);
    } catch (const ReplyError& error) {
      skipped.push_back({list, i, error.what()});
    }
  }
}

std::string_view Value(const ReplyRow& row, std::string_view name) {
  return TrimmedView(row.View(name));
}

}  // namespace

FetchedBaseDb ReadFetchReply(std::string_view body, AddressSystem system) {
  FetchedBaseDb db(Reply::Parse(body));
  const Reply& reply = db.reply;
  db.results = reply.Int("results");
  db.records = reply.Int("records");
  db.replace = db.results > 0 && db.records > 0;
  if (!db.replace) return db;

  const bool road = system == AddressSystem::Road;
  ReadList(reply, "rows", db.zones, db.skipped, [&](const ReplyRow& row, FetchedValues<6>& v) {
    v[0] = Value(row, "code");
    v[1] = Value(row, "addr");
    v[2] = Value(row, "sido");
    v[3] = Value(row, "gugun");
    v[4] = Value(row, "dong");
    if (!road) v[5] = Value(row, "ri");
  });

  // The counts only decide whether a list is read at all; a missing count
  // leaves the reply unreadable as a whole.
  if (reply.Int("records_detail") > 0) {
    ReadList(reply, "rows_detail", db.details, db.skipped,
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
             });
  }
  if (reply.Int("records_group") > 0) {
    ReadList(reply, "rows_group", db.groups, db.skipped,
             [&](const ReplyRow& row, FetchedValues<2>& v) {
               v[0] = Value(row, "gno");
               v[1] = Value(row, "gname");
             });
  }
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
