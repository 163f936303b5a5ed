// Dated copies of one address system's data (its zone table and its groups),
// kept in "<store folder>/copies" before a fetch or a restore replaces that
// data, so that a wrong replacement can be put back.
//
// A copy is one script file in CP949, "JIBUN-YYYYMMDD-HHMMSS.sql" (a counter
// "-2" ... when two are made within a second): a first line naming the table
// and its counts, the table's script as the store writes it, a line marking
// the script of the system's groups that follows, and a last line with a
// hash of everything before it.
// It is written under a temporary name, synced, renamed and the folder
// synced; older copies of the same system beyond kKeptGenerations go only
// once the new one is durable.
//
// The folder lies under the root folder, which every account of the PC may
// write: a copy is read as untrusted text. Its hash must match, it runs as a
// script only on a scratch database with the store's script rules (create its
// tables and insert rows, nothing else, its work bounded by its length), it
// must leave exactly the system's tables with their fields and index, rows of
// that system only, and the counts its first line names.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite_util.h"

namespace kelvane {

class TDMF;

// One address system as its data lies in the store.
struct CopyKind {
  std::string_view table;          // JIBUN or ROAD
  std::string_view zone_part;      // PART of its zones, and of its groups: JUSO or ROAD
  std::string_view detail_prefix;  // PART of its details begins so: JU or RO
  std::string_view label;          // the operator's name of it
};
inline constexpr CopyKind kJibunCopy{"JIBUN", "JUSO", "JU", "지번"};
inline constexpr CopyKind kRoadCopy{"ROAD", "ROAD", "RO", "도로명"};

inline constexpr int kKeptGenerations = 3;

// "<store folder>/copies".
std::filesystem::path CopiesFolder(const std::filesystem::path& store_folder);

struct RowCounts {
  long long zones = 0;
  long long details = 0;
  long long groups = 0;
  bool operator==(const RowCounts&) const = default;
};

// A copy as the folder lists it, from its name and its first line only.
struct KeptCopy {
  std::filesystem::path file;
  const CopyKind* kind = nullptr;
  std::string when;  // "YYYY-MM-DD HH:MM:SS", from the name
  // Whether the first line could be read and names the file's system.
  bool readable = false;
  RowCounts counts;  // as the first line names them
  // For the order: the name's date, time and counter.
  std::string order_key;
};

// The result of making a copy: the new file, or why none was made.
struct CopyResult {
  bool made = false;
  std::filesystem::path file;
  RowCounts counts;
  std::string error;  // the system's or SQLite's words, for the log
  bool disk_full = false;
};

// Writes a copy of the system's rows as the store's connection holds them
// now, durably, then removes the system's copies beyond kKeptGenerations
// (the oldest first; one that cannot be removed stays).
CopyResult MakeKeptCopy(TDMF& store, const CopyKind& kind, std::time_t now);

// Every copy in the folder of both systems, newest first. Files of other
// names are left out.
std::vector<KeptCopy> ListKeptCopies(const std::filesystem::path& store_folder);

// A copy read and checked as above: a scratch database holding its rows.
struct CheckedCopy {
  SqliteDb rows;        // the system's table, on a scratch connection
  SqliteDb group_rows;  // its groups ("GROUP"), on another
  RowCounts counts;
  std::string error;  // why it was refused, when `rows` is empty
};
CheckedCopy ReadKeptCopy(const KeptCopy& copy);

}  // namespace kelvane
