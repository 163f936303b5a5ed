// A downloaded address list written into the zone's detail rows: the n-th
// address gets the detail code of n ("0001" … "9999", "10000"), a table row
// and a row of the detail grid, which the caller has emptied. The group code
// shows "0" until the zone is next read from the table. The table rows are
// written where the exchange's work runs, the grid rows on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "exchange/download_reply.h"

namespace kelvane {

class Grid;
class TDMF;

// Which rows of a list the table took, by their place in the list.
using StoredRows = std::vector<bool>;

// `part` is "JU" or "RO" followed by the zone code. Each row is inserted on
// its own; a row the table refuses is logged and left out. Throws StoreError
// when the disk or the engine fails (RowInserter): then nothing may be kept.
StoredRows InsertDownloadedJibunRows(TDMF& store, const std::string& part,
                                     const DownloadedList& list);
StoredRows InsertDownloadedRoadRows(TDMF& store, const std::string& part,
                                    const DownloadedList& list);

// The stored rows of the list in the detail grid, so that what the operator
// sees (and later gives a group) is in the table. The check boxes are given
// only when the whole list was read.
void ShowDownloadedJibunRows(Grid& grid, const std::string& part, const DownloadedList& list,
                             const StoredRows& stored);
void ShowDownloadedRoadRows(Grid& grid, const std::string& part, const DownloadedList& list,
                            const StoredRows& stored);

}  // namespace kelvane
