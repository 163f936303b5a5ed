/*
 * Runs the auto-registration dialog: fills its three grids from the server and sends registrations
 * and deletions back. Each request passes through Send, which builds the fields, posts them and
 * parses the reply; changes go through SendChange, which reduces the outcome to a yes or no. The
 * event handlers take the main window's ExchangeScope and hold it to their end, while the loading
 * methods take none themselves and rely on the caller. Clicking a zone loads its details, and
 * saving later finds that zone again through the code stored in the detail rows.
 */
#include "lookup/setaddrf.h"

#include <algorithm>
#include <exception>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "lookup/grid_update.h"
#include "lookup/setaddrf_grids.h"
#include "net/envelope.h"
#include "net/net_pack_client.h"
#include "net/reply.h"
#include "net/transport_text.h"

namespace kelvane {

namespace {

// Sizes the grid for the reply's rows (at least one data row) and hands each
// element with its grid row to `fill`, as one change of the grid.
template <typename Fill>
void FillFromRows(Grid& grid, const ReplyRows& rows, bool check_boxes, Fill fill) {
  // Ends the update on every way out, also when fill throws on an unreadable element.
  GridUpdateScope update(grid);
  // An empty list still leaves one data row, which stays blank because the loop below does not
  // run.
  const int count = std::max<int>(1, static_cast<int>(rows.size()));
  grid.SetRowCount(grid.HeaderRows() + count);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    fill(rows[i], grid.FirstDataRow() + static_cast<int>(i));
  }
  if (check_boxes) grid.AddCheckBoxes();
}

std::string Field(const ReplyRow& row, std::string_view name) { return Trim(row.View(name)); }

}  // namespace

Tsetaddrf::Tsetaddrf(Tmainf& form)
    : owner(form),
      grd_jibun_master(MakeSetaddrfMasterGrid()),
      grd_jibun_detail(MakeSetaddrfDetailGrid()),
      grd_jibun_addr_change(MakeSetaddrfChangeGrid()) {}

Tsetaddrf::~Tsetaddrf() = default;

Reply Tsetaddrf::Send(const char* command, const FormFields& params, int read_timeout_ms) {
  const Command* found = FindCommand(command);
  // An unknown command is thrown before anything is sent; the callers here catch it like any other
  // failure.
  if (found == nullptr) throw std::invalid_argument(command);
  FormFields more{{"param4", owner.UserId}};
  more.insert(more.end(), params.begin(), params.end());
  // A fresh client per request: no connection or state is kept between them.
  NetPackClient client(&owner.ui);
  client.CaFile = owner.settings.ca_file;
  const Endpoint endpoint = CommandEndpoint(*found, owner.settings, {});
  std::string body;
  try {
    body = client.Post(endpoint.Url(),
                       EnvelopeFields(*found, more, owner.clock, owner.settings.key2_offset),
                       read_timeout_ms);
  } catch (const TransportError& failure) {
    // The operator is told here, once, and the error is passed on so that the caller stops. An
    // empty text means there is nothing to tell.
    if (!failure.told().empty()) ShowTransportError(owner.ui, failure.told(), kCaption);
    throw;
  }
  // Parsed outside the try block, so an unreadable reply reaches the caller without a message.
  return Reply::Parse(body);
}

bool Tsetaddrf::SendChange(const char* command, const FormFields& params) {
  try {
    // A reply that arrives but reports no success gives false, just like a request that failed.
    return Send(command, params, EditReadTimeOut).Succeeded(ResultsCheck::AsReceived);
  } catch (const TransferStopped&) {
    // Neither done nor failed: the program is ending, and says nothing more.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

void Tsetaddrf::FormShow() {
  // Held across both loads, so that no other exchange can come between them.
  Tmainf::ExchangeScope exchange(owner);
  if (!exchange.acquired()) return;
  // The registered list comes from the same server: once the operator has
  // been told that it did not answer, a second wait and the same message
  // again would help nobody.
  if (!LoadZoneMasterList()) {
    ClearGrid(grd_jibun_addr_change);
    return;
  }
  LoadChangeList();
}

// The result tells whether going on to the next request makes sense, not whether the grid was
// filled. A refused or unreadable reply still gives true, because the server did answer.
bool Tsetaddrf::LoadZoneMasterList() {
  ClearGrid(grd_jibun_master);
  // The details belong to a zone of the old list, and saving looks that zone up in the master
  // grid.
  ClearGrid(grd_jibun_detail);
  try {
    const Reply reply = Send("zonemasterlist", {}, ListReadTimeOut);
    if (!reply.Succeeded(ResultsCheck::AsReceived)) return true;
    using namespace setaddr_master_col;
    FillFromRows(grd_jibun_master, reply.Rows("rows"), false, [this](const ReplyRow& r, int row) {
      grd_jibun_master.SetCell(row, kAddress, Field(r, "addr"));
      grd_jibun_master.SetCell(row, kSido, Field(r, "sido"));
      grd_jibun_master.SetCell(row, kGugun, Field(r, "gugun"));
      grd_jibun_master.SetCell(row, kDong, Field(r, "dong"));
      grd_jibun_master.SetCell(row, kRi, Field(r, "ri"));
      grd_jibun_master.SetCell(row, kCode, Field(r, "code"));
    });
  } catch (const TransferStopped&) {
    return false;
  } catch (const TransportError& failure) {
    // False only when Send has already shown a message; without one the next list is still tried.
    return failure.told().empty();
  } catch (const std::exception&) {
  }
  return true;
}

void Tsetaddrf::LoadZoneDetailList(const std::string& master_code) {
  // Returns before the clearing, so an empty code leaves the details on show as they are.
  if (master_code.empty()) return;
  ClearGrid(grd_jibun_detail);
  try {
    // The code is sent with a closing bar: 12 goes out as "12|".
    const Reply reply = Send("zonedetaillist", {{"param6", master_code + "|"}}, ListReadTimeOut);
    if (!reply.Succeeded(ResultsCheck::AsReceived)) return;
    using namespace setaddr_detail_col;
    FillFromRows(grd_jibun_detail, reply.Rows("rows_detail"), true,
                 [this](const ReplyRow& r, int row) {
                   grd_jibun_detail.SetCell(row, kGroupCode, Field(r, "gno"));
                   grd_jibun_detail.SetCell(row, kDetailAddress, Field(r, "daddr"));
                   grd_jibun_detail.SetCell(row, kLotNumber, Field(r, "dbunji"));
                   grd_jibun_detail.SetCell(row, kCode, Field(r, "code"));
                 });
  } catch (const std::exception&) {
  }
}

void Tsetaddrf::LoadChangeList() {
  ClearGrid(grd_jibun_addr_change);
  try {
    const Reply reply = Send("jibunchangelist", {{"param6", ""}}, ListReadTimeOut);
    if (!reply.Succeeded(ResultsCheck::AsReceived)) return;
    using namespace setaddr_change_col;
    Grid& grid = grd_jibun_addr_change;
    FillFromRows(grid, reply.Rows("rows"), true, [&grid](const ReplyRow& r, int row) {
      const std::string dong = Field(r, "dong");
      const std::string ri = Field(r, "ri");
      // Without a village the trim removes the joining space. Town and village are also stored
      // apart below, since RemovalList sends them as separate fields.
      grid.SetCell(row, kArea, Trim(dong + " " + ri));
      grid.SetCell(row, kDetailAddress, Field(r, "apt"));
      grid.SetCell(row, kLotNumber, Field(r, "bunji"));
      grid.SetCell(row, kSido, Field(r, "sido"));
      grid.SetCell(row, kGugun, Field(r, "gugun"));
      grid.SetCell(row, kDong, dong);
      grid.SetCell(row, kRi, ri);
    });
  } catch (const std::exception&) {
  }
}

void Tsetaddrf::grd_jibun_masterClickCell(int row, int col) {
  // Header clicks and rows outside the data are ignored; a blank row stops at the empty code
  // below, before an exchange is taken.
  if (row <= 0 || !grd_jibun_master.IsDataRow(row)) return;
  const std::string code = Trim(grd_jibun_master.Cell(row, setaddr_master_col::kCode));
  if (code.empty()) return;
  Tmainf::ExchangeScope exchange(owner);
  if (!exchange.acquired()) return;
  LoadZoneDetailList(code);
}

void Tsetaddrf::btn_jibun_saveClick() {
  Tmainf::ExchangeScope exchange(owner);
  if (!exchange.acquired()) return;
  try {
    const Grid& details = grd_jibun_detail;
    // The first detail row speaks for the whole grid, which is filled for one zone at a time.
    // After a clearing or an empty reply its code is blank, and nothing is sent.
    const std::string master =
        Trim(details.Cell(details.FirstDataRow(), setaddr_detail_col::kCode));
    if (master.empty()) return;
    int zone = -1;
    for (int row = grd_jibun_master.FirstDataRow(); row < grd_jibun_master.DataRowsEnd(); ++row) {
      // Detail rows carry the zone's code with "JU" in front: master code 12 belongs to details
      // marked JU12. The first match wins.
      if ("JU" + Trim(grd_jibun_master.Cell(row, setaddr_master_col::kCode)) == master) {
        zone = row;
        break;
      }
    }
    if (zone < 0) return;
    using namespace setaddr_master_col;
    const std::string sido = Trim(grd_jibun_master.Cell(zone, kSido));
    const std::string gugun = Trim(grd_jibun_master.Cell(zone, kGugun));
    const std::string dong = Trim(grd_jibun_master.Cell(zone, kDong));
    const std::string ri = Trim(grd_jibun_master.Cell(zone, kRi));
    // Region and town are required; district and village may be blank.
    if (sido.empty() || dong.empty()) return;
    const std::string list = RegistrationList(details);
    // Nothing ticked, or no ticked row with a lot number: leave without a request or a message.
    if (list.empty()) return;
    const bool saved = SendChange(
        "jibunchangesave",
        {{"param6", sido}, {"param7", gugun}, {"param8", dong}, {"param9", ri}, {"param11", list}});
    if (saved) {
      ShowFormMessage(owner.ui, *this, MsgKind::Information, kRegistered);
      // Reloaded under the same exchange, so the grid shows what the server now holds.
      LoadChangeList();
    } else {
      ShowFormMessage(owner.ui, *this, MsgKind::Information, kRegisterFailed);
    }
  } catch (const std::exception&) {
  }
}

void Tsetaddrf::btn_jibun_delClick() {
  Tmainf::ExchangeScope exchange(owner);
  if (!exchange.acquired()) return;
  try {
    // The count uses the same test as RemovalList, and the grid is not changed between the
    // question and the list. Any answer but OK leaves before a request is made.
    const std::string what =
        "등록된 자료 " + std::to_string(RemovalCount(grd_jibun_addr_change)) + "건을 삭제합니다.\n";
    if (owner.ui.AskDestructive(kDeleteTitle, what + kDeleteQuestion) != MsgButton::Ok) return;
    const std::string list = RemovalList(grd_jibun_addr_change);
    if (list.empty()) return;
    if (SendChange("jibunchangedel", {{"param11", list}})) {
      ShowFormMessage(owner.ui, *this, MsgKind::Information, kDeleted);
      LoadChangeList();
    } else {
      ShowFormMessage(owner.ui, *this, MsgKind::Information, kDeleteFailed);
    }
  } catch (const std::exception&) {
  }
}

void Tsetaddrf::btn_jibun_closeClick() { Close(); }

}  // namespace kelvane
