#include "lookup/addressf.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "exchange/exchange_support.h"
#include "lookup/grid_update.h"
#include "net/envelope.h"
#include "net/reply.h"
#include "zones/codes.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

// The cells of one result row, trimmed: c[1] to c[7].
std::vector<std::string> RowCells(const Grid& grid, int row) {
  std::vector<std::string> cells(address_col::kTownSerial + 1);
  for (int col = address_col::kSido; col <= address_col::kTownSerial; ++col) {
    cells[col] = Trim(grid.Cell(row, col));
  }
  return cells;
}

}  // namespace

Taddressf::Taddressf(Tmainf& form)
    : owner(form), grd_address(MakeAddressGrid()), WebPost1(&form.ui) {
  WebPost1.Agent = "WebPost";
  WebPost1.Port = 0;
  WebPost1.OnError = [this](TWebPost& sender, const std::string& text, int code) {
    WebPost1Error(sender, text, code);
  };
}

Taddressf::~Taddressf() = default;

void Taddressf::FormShow() {
  txt_jibun_search.clear();
  txt_road_search.clear();
  pnl_jibun_visible = !RoadMode();
  pnl_road_visible = RoadMode();
  focus = RoadMode() ? AddressFocus::RoadSearch : AddressFocus::JibunSearch;
}

void Taddressf::btn_jibun_searchClick() { Search(txt_jibun_search, false); }

void Taddressf::btn_road_searchClick() { Search(txt_road_search, true); }

void Taddressf::txt_jibun_searchKeyDown(int key) {
  if (key == kEnterKey) btn_jibun_searchClick();
}

void Taddressf::txt_road_searchKeyDown(int key) {
  if (key == kEnterKey) btn_road_searchClick();
}

void Taddressf::WebPost1Error(TWebPost& sender, const std::string& text, int code) {}

bool Taddressf::AskCatalogue(const std::string& text, bool road) {
  ClearGrid(grd_address);
  // The server splits its fields at "&"; what the Korean code page lacks
  // travels as "?", as typed on the operator's PC.
  PrepareRequest(WebPost1, owner.settings, "gugunlist",
                 {{"param1", ToLowerAscii(owner.UserId)},
                  {"param2", road ? "road" : "jibun"},
                  {"param3", ReplaceAll(ThroughCp949(text), "&", "")}},
                 owner.DbServer, owner.clock);
  WebPost1.TimeOut = SearchTimeOut;
  return WebPost1.Post();
}

void Taddressf::Search(const std::string& box_text, bool road) {
  const std::string text = Trim(box_text);
  if (text.empty()) return;
  // A second search while a reply is still being read starts nothing.
  Tmainf::ExchangeScope exchange(owner);
  if (!exchange.acquired()) return;
  try {
    if (!AskCatalogue(text, road)) return;
    CatalogueReading read;
    OffGuiThread(owner.ui, owner.dm, [&] { read = ReadCatalogue(WebPost1.ReplyText, road); });
    // Nothing listed leaves the emptied grid without a check box, so no blank
    // row can be ticked and saved as a zone without a name.
    if (read.listed == 0) return;
    GridUpdateScope update(grd_address);
    if (road) {
      for (const CatalogueRow& entry : read.rows) MergeRoadRow(grd_address, entry);
    } else {
      grd_address.SetRowCount(grd_address.HeaderRows() + static_cast<int>(read.listed));
      for (std::size_t i = 0; i < read.rows.size(); ++i) {
        WriteJibunRow(grd_address, grd_address.FirstDataRow() + static_cast<int>(i), read.rows[i]);
      }
    }
    // A row that could not be read ends the search with what was written.
    if (!read.cut_short) grd_address.AddCheckBoxes();
  } catch (const std::exception&) {
    // An unreadable reply ends the search quietly with what was written.
  }
}

void Taddressf::btn_jibun_saveClick() {
  if (owner.ExchangeRunning()) return;
  try {
    // The zones of one save reach the disk together, before the reload.
    const CommitOutcome outcome = RunCommitted(owner.dm, [this] {
      if (RoadMode()) {
        SaveRoadZones();
      } else {
        SaveJibunZones();
      }
    });
    if (!outcome.committed) {
      // The dialog stays open with the operator's ticks, to be saved again.
      TellNotStored(owner.ui, outcome, StoreAction::kSave, true);
      return;
    }
  } catch (const std::exception&) {
  }
  try {
    if (RoadMode()) {
      owner.LoadRoadMaster();
    } else {
      owner.LoadJibunMaster();
    }
  } catch (const std::exception&) {
  }
  Close();
}

void Taddressf::SaveRoadZones() {
  Query lookup(owner.dm);
  Query change(owner.dm);
  // Taken as a number: as text "A9999" sorts after "A10000".
  std::int64_t counter = GreatestZoneNumber(owner.dm, "ROAD", "ROAD", "LoadRoad: ");
  const std::string find =
      "SELECT PART, CODE FROM ROAD WHERE IFNULL(SIDO, '') = ? AND IFNULL(GUGUN, '') = ? "
      "AND IFNULL(DONG, '') = ?";
  const std::string insert =
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES (?, ?, ?, ?, ?, ?)";
  for (int row : grd_address.TickedRows()) {
    const std::vector<std::string> c = RowCells(grd_address, row);
    const bool found = owner.OpenQuery(lookup, find, "LoadRoad: ", {c[1], c[2], c[3]});
    lookup.Close();
    if (found) continue;
    ++counter;
    const std::string bigo = Trim(c[1] + " " + c[2]) + " " + c[3];
    owner.ExecQuery(change, insert, "SaveRoad:" + insert,
                    {"ROAD", ZoneCode(counter), bigo, c[1], c[2], c[3]});
  }
}

void Taddressf::SaveJibunZones() {
  Query lookup(owner.dm);
  Query change(owner.dm);
  std::int64_t counter = GreatestZoneNumber(owner.dm, "JIBUN", "JUSO", "LoadRoad: ");
  const std::string find =
      "SELECT PART, CODE FROM JIBUN WHERE IFNULL(SIDO, '') = ? AND IFNULL(GUGUN, '') = ? "
      "AND IFNULL(DONG, '') = ? AND IFNULL(RI, '') = ?";
  const std::string update =
      "UPDATE JIBUN SET EXT1 = ?, EXT2 = ?, EXT3 = ? WHERE PART = ? AND CODE = ?";
  const std::string insert =
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1, EXT2, EXT3) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  for (int row : grd_address.TickedRows()) {
    const std::vector<std::string> c = RowCells(grd_address, row);
    if (owner.OpenQuery(lookup, find, "LoadJibun: ", {c[1], c[2], c[3], c[4]})) {
      const std::string part = Trim(lookup.Field(0));
      const std::string code = Trim(lookup.Field(1));
      lookup.Close();
      owner.ExecQuery(change, update, "UpdateJibun:" + update, {c[5], c[6], c[7], part, code});
      continue;
    }
    lookup.Close();
    ++counter;
    const std::string bigo = Trim(c[1] + " " + c[2] + " " + c[3] + " " + c[4]);
    owner.ExecQuery(change, insert, "InsertJibun:" + insert,
                    {"JUSO", ZoneCode(counter), bigo, c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
  }
}

}  // namespace kelvane
