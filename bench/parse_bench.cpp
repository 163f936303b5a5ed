// Reading the reply of the base DB fetch: 2,000 zones and 200,000 detail
// addresses (about 25 MB), decoded and read member by member as the fetch
// reads them, against a bare simdjson parse of the same bytes.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>
#include <string_view>

#include "exchange/fetch_reply.h"
#include "net/reply.h"
#include "net/reply_stream.h"
#include "shop_data.h"

namespace kelvane {
namespace {

using bench_shop::kBuildings;
using bench_shop::kDongs;
using bench_shop::kGroups;
using bench_shop::kZones;

// Pads with zeros on the left up to `width` and never cuts: Code('A', 7, 4) gives "A0007", while
// 12345 at width 4 keeps its five digits. A prefix of 0 adds no character, so Code(0, 1, 4) is
// "0001".
std::string Code(char prefix, int number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return prefix ? std::string(1, prefix) + digits : digits;
}

// A fetch reply in the shape the head office sends, with numbers where the
// server writes numbers.
std::string FetchReply(int details) {
  std::string body;
  // An estimate of the final size, about 130 bytes a detail and 160 a zone, so that the appends
  // below seldom have to move the text.
  body.reserve(static_cast<std::size_t>(details) * 130 + kZones * 160);
  body += R"({"results":1,"records":)" + std::to_string(kZones) + R"(,"rows":[)";
  for (int z = 0; z < kZones; ++z) {
    if (z > 0) body += ',';
    const char* dong = kDongs[z % 6];
    body += R"({"code":")" + Code('A', z + 1, 4) + R"(","addr":"서울특별시 강남구 )" + dong +
            R"(","sido":"서울특별시","gugun":"강남구","dong":")" + dong + R"(","ri":""})";
  }
  // This count is written as a quoted string, unlike `results` and `records` above, so the reader
  // has to take a number from text. `gno` varies the same way: bare in the details, quoted in the
  // groups.
  body += R"(],"records_detail":")" + std::to_string(details) + R"(","rows_detail":[)";
  for (int d = 0; d < details; ++d) {
    if (d > 0) body += ',';
    // Details are dealt to the zones in turn, which keeps each pair of zone and `dcode` unique: d
    // = 0 is A0001 with 0001, d = 1999 is A2000 with 0001, and d = 2000 is A0001 again with 0002.
    // The `daddr` below ends in a space, which gives the trimming something to remove.
    int zone = d % kZones + 1;
    body += R"({"code":"JU)" + Code('A', zone, 4) + R"(","dcode":")" + Code(0, d / kZones + 1, 4) +
            R"(","daddr":")" + kBuildings[d % 6] + " " + std::to_string(d % 30 + 101) +
            R"(동 관리사무소 옆 상가 ","dbunji":")" + std::to_string(d % 900 + 1) + "-" +
            std::to_string(d % 40) + R"(","gno":)" + std::to_string(d % 9) + "}";
  }
  body += R"(],"records_group":8,"rows_group":[)";
  for (int g = 0; g < 8; ++g) {
    if (g > 0) body += ',';
    body += R"({"gno":")" + std::to_string(g + 1) + R"(","gname":")" + kGroups[g] + R"("})";
  }
  body += "]}";
  return body;
}

// Keeps one reply, built on the first call and again only when `details` changes. The reference is
// to that single string, so a call with another size replaces the text under earlier holders.
const std::string& CachedReply(int details) {
  static int cached_details = -1;
  static std::string body;
  if (cached_details != details) {
    body = FetchReply(details);
    cached_details = details;
  }
  return body;
}

// Narrows the view without copying, so the result lives only as long as the text behind it;
// all-blank text ends up empty. The casts matter where char is signed: the UTF-8 bytes of Korean
// letters would be negative, compare below ' ' and be trimmed away.
std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Looks up each member by name in every row and adds its trimmed length to `bytes`, which the
// caller sets to zero. The sum gives the reads a result that depends on them.
void ReadList(const Reply& reply, const char* list, std::initializer_list<const char*> names,
              std::size_t& bytes) {
  ReplyRows rows = reply.Rows(list);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ReplyRow row = rows[i];
    for (const char* name : names) bytes += TrimmedView(row.View(name)).size();
  }
}

void BM_ParseFetchReply(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Built inside the loop, so parsing and releasing the reply are both part of each timed round.
    Reply reply = Reply::Parse(body);
    std::size_t bytes = 0;
    if (reply.Succeeded(ResultsCheck::WholeNumber)) {
      ReadList(reply, "rows", {"code", "addr", "sido", "gugun", "dong", "ri"}, bytes);
      // A list is read only when its count is above zero; with 200,000 details and 8 groups, both
      // are.
      if (reply.Int("records_detail") > 0) {
        ReadList(reply, "rows_detail", {"code", "dcode", "daddr", "dbunji", "gno"}, bytes);
      }
      if (reply.Int("records_group") > 0) ReadList(reply, "rows_group", {"gno", "gname"}, bytes);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["reply_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ParseFetchReply)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ParseFetchReplyLowerBound(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  // The copy with the spare bytes simdjson needs past the end of its input is made once, before
  // timing starts.
  simdjson::padded_string padded(body);
  for (auto _ : state) {
    // A new parser each round makes its memory allocation part of the cost. `root` points into the
    // parser's document, so it must be used before the parser goes.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    auto error = parser.parse(padded).get(root);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseFetchReplyLowerBound)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The same parse with a parser whose memory is already in place: what the
// parse costs without the first touch of fresh pages.
void BM_ParseFetchReplyLowerBoundWarm(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  simdjson::padded_string padded(body);
  // Each parse reuses this parser's buffers and invalidates the previous round's `root`. The first
  // round still has to allocate them.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    auto error = parser.parse(padded).get(root);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseFetchReplyLowerBoundWarm)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DecodeReplyText(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeReplyText(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeReplyText)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// Only the reading of every member, on a reply parsed once.
void BM_ReadFetchReplyMembers(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  // Parsed before the loop, so this cost stays out of the timing, and kept alive for all the
  // rounds that read from it.
  Reply reply = Reply::Parse(body);
  for (auto _ : state) {
    std::size_t bytes = 0;
    ReadList(reply, "rows", {"code", "addr", "sido", "gugun", "dong", "ri"}, bytes);
    ReadList(reply, "rows_detail", {"code", "dcode", "daddr", "dbunji", "gno"}, bytes);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadFetchReplyMembers)->Arg(200000)->Unit(benchmark::kMillisecond);

// Counts the bytes of every value the fetch would insert.
class CountingSink : public FetchRowSink {
 public:
  void Zone(const FetchedValues<6>& values) override { Count(values); }
  void Detail(const FetchedValues<7>& values) override { Count(values); }
  void Group(const FetchedValues<2>& values) override { Count(values); }
  void Skipped(const SkippedRow&) override {}
  std::size_t bytes = 0;

 private:
  template <std::size_t N>
  void Count(const FetchedValues<N>& values) {
    for (std::string_view value : values) bytes += value.size();
  }
};

// The fetch's own reading: the body decoded where it lies, checked whole and
// walked as a stream, every value handed on as the inserts take them.
void BM_StreamFetchReply(benchmark::State& state) {
  const std::string& body = CachedReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The stream takes its string over by move, so each round needs a fresh one; making that copy
    // is kept off the clock.
    state.PauseTiming();
    std::string received;
    // Reserved before the assignment, which keeps the larger capacity, so the text has
    // kParsePadding spare bytes behind it without being moved again.
    received.reserve(body.size() + Reply::kParsePadding);
    received.assign(body);
    state.ResumeTiming();
    ReplyStream reply(std::move(received));
    // The head comes first because the walk over the rows needs it.
    const FetchHead head = ReadFetchHead(reply);
    CountingSink sink;
    WalkFetchRows(reply, head, AddressSystem::Jibun, sink);
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamFetchReply)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane
