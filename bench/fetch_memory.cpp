/*
 * Measures one fetch from two sides: the parent starts this program again with a flag, and the
 * child fetches, then prints its figures on one line for the parent to parse. The printf and
 * sscanf formats must change together.
 */
#include "fetch_memory.h"

#include <cstdio>
#include <string>

#include "app/mainf.h"
#include "bench_ui.h"
#include "fresh_process.h"
#include "store/store.h"

namespace kelvane {

int ReportPeakDuringFetch(const char* root, const char* http_port) {
  Settings settings;
  settings.root = root;
  settings.head_http = std::string("http://127.0.0.1:") + http_port;
  TDMF store(settings.StoreDir());
  BenchUi ui;
  Tmainf form(store, ui, settings);
  form.UserId = "demo";
  // Taken after the store and the form are built, so their memory counts as part of the starting
  // level.
  const long before = StatusKb("VmRSS");
  form.ReceiveJibunDB();
  Query query(store);
  store.OpenQuery(query, "SELECT count(*) FROM JIBUN", "Bench: ");
  std::printf("%ld %ld %lld %s\n", before, StatusKb("VmHWM"),
              static_cast<long long>(ui.loading_bytes), query.Field(0).c_str());
  return 0;
}

std::optional<FetchMemory> MeasurePeakDuringFetch(const std::filesystem::path& root,
                                                  int http_port) {
  const std::optional<std::string> text =
      RunThisProgram({kPeakDuringFetchFlag, root.string(), std::to_string(http_port)});
  if (!text) return std::nullopt;
  FetchMemory memory;
  // The child's fourth figure, the row count, is left unread.
  if (std::sscanf(text->c_str(), "%ld %ld %ld", &memory.before_kb, &memory.peak_kb,
                  &memory.reply_bytes) != 3) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace kelvane
