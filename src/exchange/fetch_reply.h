// Reading the head office's copy of the base DB out of a fetch reply. The
// whole reply is checked before a single local row is touched: a reply that
// cannot be read as a whole then changes nothing. The rows are then walked
// where they lie in the received body and inserted as they come.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/reply.h"
#include "net/reply_stream.h"

namespace kelvane {

enum class AddressSystem { Jibun, Road };

// The values of one row to insert, in the order of its table's insert
// statement (FetchInsertSql). They point into the reply's text.
template <std::size_t N>
using FetchedValues = std::array<std::string_view, N>;

// A reply row that could not be read; it is skipped and logged.
struct SkippedRow {
  std::string list;  // "rows", "rows_detail", "rows_group"
  std::size_t index;
  std::string reason;
};

struct FetchedBaseDb {
  explicit FetchedBaseDb(std::string body)
      : reply(std::make_unique<ReplyStream>(std::move(body))) {}

  std::unique_ptr<ReplyStream> reply;  // holds the texts the rows point into
  std::int64_t results = 0;
  std::int64_t records = 0;
  // True when the reply replaces the local data: results and records > 0.
  bool replace = false;
  // Zones: CODE, BIGO, SIDO, GUGUN, DONG, RI (RI is empty and unused for road zones).
  std::vector<FetchedValues<6>> zones;
  // Lot-number details: PART, CODE, BIGO, RI, EXT1.
  // Road-name details: PART, CODE, BIGO, DONG, RI, EXT1, EXT2.
  std::vector<FetchedValues<7>> details;
  // Groups: CODE, NAME.
  std::vector<FetchedValues<2>> groups;
  std::vector<SkippedRow> skipped;
};

// What decides a fetch, read before any row.
struct FetchHead {
  std::int64_t results = 0;
  std::int64_t records = 0;
  bool replace = false;  // results and records > 0
  // The detail and group lists are read: their counts are greater than 0.
  bool details = false;
  bool groups = false;
};

// Checks the whole reply and reads `results` and `records` and, when the
// reply replaces the local data, every count and list that is to be read, so
// that walking the rows after it cannot fail as a whole. Throws ReplyError
// when the reply cannot be read as a whole (see ReadFetchReply).
FetchHead ReadFetchHead(ReplyStream& reply);

// Receives the rows of a fetch reply as they are read, each list in its
// order; the values point into the reply.
class FetchRowSink {
 public:
  virtual ~FetchRowSink() = default;
  virtual void Zone(const FetchedValues<6>& values) = 0;
  virtual void Detail(const FetchedValues<7>& values) = 0;
  virtual void Group(const FetchedValues<2>& values) = 0;
  virtual void Skipped(const SkippedRow& row) = 0;
};

// Walks the rows of a reply whose head says replace: the zones, then the
// details and the groups when their counts are greater than 0. Every value
// is trimmed; a row that is not an object or lacks a member goes to Skipped.
void WalkFetchRows(ReplyStream& reply, const FetchHead& head, AddressSystem system,
                   FetchRowSink& sink);

// Reads a fetch reply. `results` and `records` decide whether anything is
// read; then the zone list, and the detail and group lists when their counts
// are greater than 0, each walked by its own length. Every row value is
// trimmed. A row that is not an object or lacks a member is skipped (listed
// in `skipped`). Throws ReplyError when the reply cannot be read as a whole:
// not JSON, not an object, `results`/`records` or a count missing or out of
// range, a list that is to be read missing or not a list.
FetchedBaseDb ReadFetchReply(std::string_view body, AddressSystem system);

// The insert statements, each taking the first of the row's values in the
// order above, as many as it has parameters.
const char* ZoneInsertSql(AddressSystem system);
const char* DetailInsertSql(AddressSystem system);
const char* GroupInsertSql(AddressSystem system);

}  // namespace kelvane
