// A downloaded address list written into the zone's detail rows: the n-th
// address gets the detail code of n ("0001" … "9999", "10000"), a table row
// and a row of the detail grid, which the caller has emptied. The group code
// shows "0" until the zone is next read from the table. The table rows are
// written where the exchange's work runs, the grid rows on the GUI thread.
#pragma once

#include <string>

#include "exchange/download_reply.h"

namespace kelvane {

class Grid;
class TDMF;

// `part` is "JU" or "RO" followed by the zone code. Each row is inserted on
// its own; a row the table refuses is logged and stays on screen.
void InsertDownloadedJibunRows(TDMF& store, const std::string& part, const DownloadedList& list);
void InsertDownloadedRoadRows(TDMF& store, const std::string& part, const DownloadedList& list);

// The rows of the list in the detail grid. The check boxes are given only
// when the whole list was read.
void ShowDownloadedJibunRows(Grid& grid, const std::string& part, const DownloadedList& list);
void ShowDownloadedRoadRows(Grid& grid, const std::string& part, const DownloadedList& list);

}  // namespace kelvane
