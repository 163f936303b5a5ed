/*
 * Keeps two times in one section of the settings file, one for each direction of exchange, and
 * words them for display; the window's title is worded here too. The file is opened anew for each
 * text, so no time is held in memory between calls.
 */
#include "app/last_exchange.h"

namespace kelvane {

namespace {

constexpr const char* kSection = "EXCHANGE";
constexpr const char* kSavedKey = "LAST_SAVED";
constexpr const char* kFetchedKey = "LAST_FETCHED";

}  // namespace

void NoteLastExchange(const Settings& settings, ExchangeKind kind, const Clock& clock) {
  try {
    IniFile(settings.IniPath())
        .Write(kSection, kind == ExchangeKind::Saved ? kSavedKey : kFetchedKey,
               LocalDateTime(clock));
  } catch (...) {
    // Only the display of the last exchange is lost.
  }
}

std::string LastExchangeText(const Settings& settings) {
  const IniFile ini(settings.IniPath());
  const std::string saved = ini.Read(kSection, kSavedKey, "");
  const std::string fetched = ini.Read(kSection, kFetchedKey, "");
  // With only one time missing the text is still given, with 없음 in its place.
  if (saved.empty() && fetched.empty()) return {};
  return "마지막 본사저장: " + (saved.empty() ? std::string("없음") : saved) +
         "  마지막 가져오기: " + (fetched.empty() ? std::string("없음") : fetched);
}

std::string MainWindowTitle(const std::string& company) {
  std::string title = std::string("기초DB 생성 ") + KELVANE_VERSION;
  if (!company.empty()) title += " - " + company;
  return title;
}

}  // namespace kelvane
