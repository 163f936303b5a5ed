/*
 * Takes the figures from a child process: the parent reruns this program with a flag and the
 * store's folder, the child loads, reads and prints, and the parent parses that text.
 */
#include "resident.h"

#include <cstdio>

#include "fresh_process.h"
#include "store/store.h"

namespace kelvane {

int ReportResidentAfterLoad(const char* store_dir) {
  TDMF store{std::filesystem::path(store_dir)};
  if (!store.IsPersistent("JIBUN")) return 2;
  // Every row read once, as the grids read them, so the pages are in.
  Query query(store);
  store.OpenQuery(query, "SELECT count(*), sum(length(BIGO)) FROM JIBUN", "Bench: ");
  std::printf("%ld %ld %s\n", StatusKb("VmRSS"), StatusKb("VmHWM"), query.Field(0).c_str());
  return 0;
}

std::optional<ResidentMemory> MeasureResidentAfterLoad(const std::filesystem::path& store_dir) {
  const std::optional<std::string> text =
      RunThisProgram({kResidentAfterLoadFlag, store_dir.string()});
  if (!text) return std::nullopt;
  ResidentMemory memory;
  // The child also prints the row count third; it is left unread, and text without two leading
  // numbers gives nullopt.
  if (std::sscanf(text->c_str(), "%ld %ld", &memory.resident_kb, &memory.peak_kb) != 2) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace kelvane
