/*
 * Writes one address system's rows and groups to a text file, lists such files and checks one
 * before its rows are handed out. MakeKeptCopy counts the rows, picks a name, sends the head line
 * and both scripts through one hash, and removes old copies only after the new file is committed.
 * ListKeptCopies goes by file names and first lines alone, while ReadKeptCopy checks everything
 * from the hash to the row counts. Writer and reader share the marks, the head line's wording and
 * the hash, so changing one of them makes ReadKeptCopy refuse copies made before.
 */
#include "store/kept_copies.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <regex>
#include <system_error>

#include "common/text.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "store/files.h"
#include "store/store.h"
#include "store/table_file.h"
#include "store/tables.h"

namespace kelvane {
namespace {

constexpr const char* kHeadMark = "-- KELVANE COPY ";
constexpr const char* kEndMark = "-- END fnv=";
// Between the table's script and the groups' script: each runs on a scratch
// database of its own, since both name their index PK_SETUP.
constexpr const char* kGroupsMark = "-- KELVANE GROUPS\r\n";
// A first line longer than this is not one the program wrote.
constexpr std::size_t kHeadLimit = 200;

const TableDef* DefOf(std::string_view name) {
  for (const TableDef& def : StoreTables()) {
    if (def.name == name) return &def;
  }
  return nullptr;
}
// Picked by position: a reordered StoreTables() would put another table in the groups' place, both
// in writing and in reading.
const TableDef& GroupDef() { return StoreTables()[2]; }

// The result points at one of two constants, and NewCopyName and RemoveOldCopies compare kinds by
// address. They must be given these same objects: an equal CopyKind elsewhere in memory would
// match no listed copy.
const CopyKind* KindOf(std::string_view table) {
  if (table == kJibunCopy.table) return &kJibunCopy;
  if (table == kRoadCopy.table) return &kRoadCopy;
  return nullptr;
}

// FNV-1a over the copy's bytes: a copy cut short or changed on the disk no
// longer matches the hash its last line names.
class Fnv64 {
 public:
  void Add(std::string_view bytes) {
    // The unsigned type matters for CP949 bytes of 0x80 and up, which as negative chars would flip
    // the hash's upper bits too. Adding in pieces, as the writer does, gives the same hash as
    // adding all at once, as the reader does.
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * 1099511628211ull;
  }
  std::string Hex() const {
    char text[17];
    // Padded to 16 digits, because ReadKeptCopy compares the hash as text.
    std::snprintf(text, sizeof text, "%016" PRIx64, hash_);
    return text;
  }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

std::string HeadLine(const CopyKind& kind, const RowCounts& counts) {
  return std::string(kHeadMark) + std::string(kind.table) +
         " zones=" + std::to_string(counts.zones) + " details=" + std::to_string(counts.details) +
         " groups=" + std::to_string(counts.groups) + "\r\n";
}

// The first line's table and counts; nothing when it is not one the program
// writes.
std::optional<std::pair<std::string, RowCounts>> ParseHead(std::string_view text) {
  const std::size_t end = text.find("\r\n");
  if (end == std::string_view::npos || end > kHeadLimit) return std::nullopt;
  // Twelve digits at most keep std::stoll from overflowing. The whole line has to match, so this
  // pattern and HeadLine must change together.
  static const std::regex head(
      R"(-- KELVANE COPY (JIBUN|ROAD) zones=([0-9]{1,12}) details=([0-9]{1,12}) groups=([0-9]{1,12}))");
  std::match_results<std::string_view::const_iterator> match;
  const std::string_view line = text.substr(0, end);
  if (!std::regex_match(line.begin(), line.end(), match, head)) return std::nullopt;
  RowCounts counts{std::stoll(match[2].str()), std::stoll(match[3].str()),
                   std::stoll(match[4].str())};
  return std::make_pair(match[1].str(), counts);
}

// count(*) of one statement with the part bound; -1 when it cannot be read.
long long CountRows(sqlite3* db, const std::string& sql, std::string_view part) {
  SqliteStmt count = Prepare(db, sql);
  if (!count) return -1;
  sqlite3_bind_text(count.get(), 1, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(count.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(count.get(), 0);
}

// The system's counts: its zone table in `zone_schema` of `zone_db`, its
// groups in `group_schema` of `group_db`. False when a count cannot be read.
// `foreign`, when given, gets the count of rows of neither kind.
bool CountSystem(sqlite3* zone_db, std::string_view zone_schema, sqlite3* group_db,
                 std::string_view group_schema, const CopyKind& kind, RowCounts* counts,
                 long long* foreign = nullptr) {
  const std::string zones = QuoteIdentifier(zone_schema) + "." + QuoteIdentifier(kind.table);
  const std::string groups = QuoteIdentifier(group_schema) + ".\"GROUP\"";
  counts->zones =
      CountRows(zone_db, "SELECT count(*) FROM " + zones + " WHERE PART = ?1", kind.zone_part);
  // PART <> ?1 keeps a zone row from being counted again as a detail when the zone part itself
  // begins with the detail prefix.
  counts->details = CountRows(
      zone_db,
      "SELECT count(*) FROM " + zones + " WHERE PART <> ?1 AND substr(PART, 1, " +
          std::to_string(kind.detail_prefix.size()) + ") = " + QuoteLiteral(kind.detail_prefix),
      kind.zone_part);
  counts->groups =
      CountRows(group_db, "SELECT count(*) FROM " + groups + " WHERE PART = ?1", kind.zone_part);
  if (foreign != nullptr) {
    // The condition holds for any bound text and only gives CountRows its parameter to bind. With
    // 10 rows in the zone table (3 zones, 6 details) and 4 groups, 3 of them this system's,
    // foreign becomes 10 - 3 - 6 + 4 - 3 = 2. A total that cannot be read makes it -1 and leaves
    // the return value alone, so callers must test for anything but 0.
    const long long all_zone_rows = CountRows(
        zone_db, "SELECT count(*) FROM " + zones + " WHERE ?1 IS NOT NULL", kind.zone_part);
    const long long all_groups = CountRows(
        group_db, "SELECT count(*) FROM " + groups + " WHERE ?1 IS NOT NULL", kind.zone_part);
    *foreign = all_zone_rows < 0 || all_groups < 0
                   ? -1
                   : all_zone_rows - counts->zones - counts->details + all_groups - counts->groups;
  }
  return counts->zones >= 0 && counts->details >= 0 && counts->groups >= 0;
}

// The same for one connection ("main" for both on a scratch one).
bool CountSystem(sqlite3* db, std::string_view zone_schema, std::string_view group_schema,
                 const CopyKind& kind, RowCounts* counts) {
  return CountSystem(db, zone_schema, db, group_schema, kind, counts);
}

// What a name "<TABLE>-YYYYMMDD-HHMMSS[-N].sql" tells: the system, when and
// the order; nothing for any other name.
std::optional<KeptCopy> FromName(const std::filesystem::path& file) {
  static const std::regex name(R"((JIBUN|ROAD)-([0-9]{8})-([0-9]{6})(?:-([0-9]{1,4}))?\.sql)");
  const std::string text = PathToUtf8(file.filename());
  std::smatch match;
  if (!std::regex_match(text, match, name)) return std::nullopt;
  KeptCopy copy;
  copy.file = file;
  copy.kind = KindOf(match[1].str());
  const std::string day = match[2].str();
  const std::string time = match[3].str();
  copy.when = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) + " " +
              time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
  char counter[8];
  // Four digits make the keys sort as text in the order of making: 0010 comes after 0009, where 10
  // would come before 9. A name without a counter is the first of its second and gets 0001.
  std::snprintf(counter, sizeof counter, "%04d", match[4].matched ? std::stoi(match[4].str()) : 1);
  copy.order_key = day + time + counter;
  return copy;
}

// A name that orders after every copy of the system made within the same
// second: a counter that only grows, never one freed by a removed copy (the
// new copy would then pass for the oldest, and go first).
std::filesystem::path NewCopyName(const std::filesystem::path& store_folder, const CopyKind& kind,
                                  std::time_t now) {
  const std::tm t = LocalTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  const std::string base = std::string(kind.table) + "-" + stamp;
  std::string day_time = stamp;
  // The order key has no dash between day and time, so the one at index 8 goes before the two are
  // compared.
  day_time.erase(8, 1);
  int counter = 0;
  for (const KeptCopy& copy : ListKeptCopies(store_folder)) {
    if (copy.kind == &kind && copy.order_key.starts_with(day_time)) {
      counter = std::max(counter, std::stoi(copy.order_key.substr(day_time.size())));
    }
  }
  std::error_code ec;
  const std::filesystem::path folder = CopiesFolder(store_folder);
  // 0 means that this second has no copy yet. With the plain name (which counts as 1) and "-3"
  // present, the new name is "-4", although "-2" is free. The loop below is for a name taken by
  // something the list leaves out, such as a folder.
  std::filesystem::path file = counter == 0
                                   ? folder / (base + ".sql")
                                   : folder / (base + "-" + std::to_string(counter + 1) + ".sql");
  for (int n = counter + 2; std::filesystem::exists(file, ec); ++n) {
    file = folder / (base + "-" + std::to_string(n) + ".sql");
  }
  return file;
}

// Removes the system's copies beyond the kept generations, and temporary
// files a killed run left. What cannot be removed stays.
void RemoveOldCopies(const std::filesystem::path& store_folder, const CopyKind& kind) {
  std::error_code ec;
  int kept = 0;
  for (const KeptCopy& copy : ListKeptCopies(store_folder)) {
    // The list is newest first, and ++kept runs only for this kind, so the other system's copies
    // are neither counted nor removed.
    if (copy.kind != &kind || ++kept <= kKeptGenerations) continue;
    std::filesystem::remove(copy.file, ec);
  }
  // The list holds only names ending in ".sql", so temporary files need a pass of their own. It
  // has to come after the commit, or a copy still being written under such a name would go too.
  const std::string prefix = std::string(kind.table) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(CopiesFolder(store_folder), ec)) {
    const std::string name = PathToUtf8(entry.path().filename());
    if (name.starts_with(prefix) && name.ends_with(".sql.tmp")) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace

std::filesystem::path CopiesFolder(const std::filesystem::path& store_folder) {
  return store_folder / "copies";
}

CopyResult MakeKeptCopy(TDMF& store, const CopyKind& kind, std::time_t now) {
  CopyResult result;
  const TableDef* zone_def = DefOf(kind.table);
  sqlite3* db = store.Connection();
  if (zone_def == nullptr || db == nullptr) {
    result.error = "no such table";
    return result;
  }
  const std::filesystem::path folder = CopiesFolder(store.Folder());
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!std::filesystem::create_directories(folder, ec)) {
      result.error = "cannot make " + PathToUtf8(folder) + ": " + ec.message();
      result.disk_full = ec == std::errc::no_space_on_device;
      return result;
    }
    SyncFolder(store.Folder());
  }
  // These counts are written ahead of the rows, and ReadKeptCopy compares them with its own: the
  // rows must not change until the export ends.
  if (!CountSystem(db, zone_def->schema, GroupDef().schema, kind, &result.counts)) {
    result.error = std::string("cannot count the rows: ") + sqlite3_errmsg(db);
    return result;
  }
  const std::filesystem::path file = NewCopyName(store.Folder(), kind, now);
  AtomicFileWriter writer(file);
  Fnv64 hash;
  // Hashes the bytes that go to the disk, already in CP949, since ReadKeptCopy hashes the file
  // before decoding it.
  const auto write = [&](std::string_view bytes) {
    hash.Add(bytes);
    return writer.Write(bytes);
  };
  const auto write_utf8 = [&](std::string_view utf8) { return write(Utf8ToCp949(utf8)); };
  const std::string group_rows = "PART = " + QuoteLiteral(kind.zone_part);
  bool exported = write(HeadLine(kind, result.counts)) &&
                  ExportScript(db, zone_def->schema, *zone_def, write_utf8) && write(kGroupsMark) &&
                  ExportScript(db, GroupDef().schema, GroupDef(), write_utf8, group_rows);
  if (exported) {
    // Written past the hash, which cannot cover the line that names it. The groups' script has to
    // end in CR LF, as ReadKeptCopy looks for the mark together with the line end before it.
    const std::string end = std::string(kEndMark) + hash.Hex() + "\r\n";
    exported = writer.Write(end);
  }
  if (!exported || !writer.Commit()) {
    result.error = !writer.Error().empty()
                       ? writer.Error()
                       : std::string("cannot read the rows: ") + sqlite3_errmsg(db);
    result.disk_full = writer.DiskFull();
    return result;
  }
  result.made = true;
  result.file = file;
  RemoveOldCopies(store.Folder(), kind);
  return result;
}

std::vector<KeptCopy> ListKeptCopies(const std::filesystem::path& store_folder) {
  std::vector<KeptCopy> copies;
  std::error_code ec;
  // A missing folder sets ec and gives an empty range, so a store without copies yields an empty
  // list.
  for (const auto& entry : std::filesystem::directory_iterator(CopiesFolder(store_folder), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::optional<KeptCopy> copy = FromName(entry.path());
    if (!copy) continue;
    std::FILE* in = OpenStdioFile(copy->file, "rb");
    if (in != nullptr) {
      // Room for the longest accepted line, 200 bytes, and its CR LF.
      char head[kHeadLimit + 2];
      const std::size_t got = std::fread(head, 1, sizeof head, in);
      std::fclose(in);
      const auto parsed = ParseHead(std::string_view(head, got));
      // Name and first line must tell the same table. A copy that fails here is still listed, but
      // not marked readable.
      if (parsed && parsed->first == copy->kind->table) {
        copy->readable = true;
        copy->counts = parsed->second;
      }
    }
    copies.push_back(std::move(*copy));
  }
  std::sort(copies.begin(), copies.end(),
            [](const KeptCopy& a, const KeptCopy& b) { return a.order_key > b.order_key; });
  return copies;
}

CheckedCopy ReadKeptCopy(const KeptCopy& copy) {
  CheckedCopy checked;
  // Moves the result out, so each use has to return at once; a refused copy carries no zone rows.
  const auto refuse = [&](std::string why) {
    checked.rows.reset();
    checked.error = std::move(why);
    return std::move(checked);
  };
  if (copy.kind == nullptr) return refuse("not a copy of the program's");
  std::string bytes;
  if (!ReadWholeFile(copy.file, bytes)) return refuse("cannot be read");
  // The last line names the hash of everything before it.
  const std::size_t end_line = bytes.rfind(std::string("\r\n") + kEndMark);
  if (end_line == std::string::npos || !bytes.ends_with("\r\n")) {
    return refuse("its last line is missing: cut short");
  }
  // The CR LF before the last line was hashed with the script, so it belongs to the body.
  const std::size_t body = end_line + 2;
  Fnv64 hash;
  hash.Add(std::string_view(bytes).substr(0, body));
  // The last line is 11 bytes of mark, 16 of hash and 2 of line end: 29 - 2 - 11 leaves 16. The
  // length cannot go below zero, because the mark ends in "=" and the closing CR LF must therefore
  // lie after it.
  const std::string named =
      bytes.substr(body + std::string_view(kEndMark).size(),
                   bytes.size() - 2 - body - std::string_view(kEndMark).size());
  if (named != hash.Hex()) return refuse("its bytes do not match its hash");
  const auto head = ParseHead(bytes);
  if (!head || head->first != copy.kind->table) return refuse("its first line is not a copy's");
  const std::size_t groups_at = bytes.find(kGroupsMark);
  if (groups_at == std::string::npos) return refuse("its groups are missing");
  // Each part keeps its mark line on top: both start with "--", a comment in SQL, so the text can
  // be run as it stands. Neither part is run before the hash has matched.
  const std::optional<std::string> zone_script =
      Cp949ToUtf8Exact(std::string_view(bytes).substr(0, groups_at));
  const std::optional<std::string> group_script =
      Cp949ToUtf8Exact(std::string_view(bytes).substr(groups_at, end_line + 2 - groups_at));
  bytes.clear();
  if (!zone_script || !group_script) return refuse("cannot be read as CP949 text");
  const TableDef* zone_tables[] = {DefOf(copy.kind->table)};
  const TableDef* group_tables[] = {&GroupDef()};
  std::string why;
  checked.rows = RunTableScript(zone_tables, *zone_script, &why);
  if (!checked.rows) return refuse(why);
  checked.group_rows = RunTableScript(group_tables, *group_script, &why);
  if (!checked.group_rows) return refuse(why);
  long long foreign = 0;
  if (!CountSystem(checked.rows.get(), "main", checked.group_rows.get(), "main", *copy.kind,
                   &checked.counts, &foreign)) {
    return refuse("its rows cannot be counted");
  }
  // Also refuses the -1 that stands for a total that could not be read.
  if (foreign != 0) return refuse("it holds rows of another address system");
  // Compares the rows the scripts really made with the first line, which catches a script that ran
  // but gave fewer or more rows.
  if (!(checked.counts == head->second)) return refuse("it holds other counts than it names");
  return checked;
}

}  // namespace kelvane
