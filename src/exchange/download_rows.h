// A downloaded address list written into the zone's detail rows: the n-th
// address gets the detail code of n ("0001" … "9999", "10000"), a table row
// and a row of the detail grid, which the caller has emptied. The group code
// shows "0" until the zone is next read from the table.
#pragma once

#include <string>

#include "exchange/download_reply.h"

namespace kelvane {

class Tmainf;

// `part` is "JU" or "RO" followed by the zone code. Each row is inserted on
// its own; a row the table refuses is logged and stays on screen. The check
// boxes are given only when the whole list was read.
void WriteDownloadedJibunRows(Tmainf& form, const std::string& part, const DownloadedList& list);
void WriteDownloadedRoadRows(Tmainf& form, const std::string& part, const DownloadedList& list);

}  // namespace kelvane
