// When the base DB last went to the head office or came from it, kept in the
// user's settings file (kelvane.ini, beside the remembered account) so that
// it outlives the program. The operator sees it in the main window and the
// support desk asks for it.
#pragma once

#include <string>

#include "common/clock.h"
#include "common/settings.h"

namespace kelvane {

enum class ExchangeKind { Saved, Fetched };

// Notes that the whole base DB was saved at, or fetched from, the head
// office now. A settings file that cannot be written changes nothing else.
void NoteLastExchange(const Settings& settings, ExchangeKind kind, const Clock& clock);

// "마지막 본사저장: 2026-12-18 09:30:00  마지막 가져오기: 없음", or "" before the
// first exchange of the PC.
std::string LastExchangeText(const Settings& settings);

// The main window's title: the program's name, its version and, once
// signed in, the shop.
std::string MainWindowTitle(const std::string& company);

}  // namespace kelvane
