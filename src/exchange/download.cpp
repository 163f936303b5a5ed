// A zone's detail addresses, downloaded from the address-database server the
// first time the zone is shown without any. Nothing is ever shown to the
// operator from here: a failure leaves the zone empty, and the next click
// asks again.
#include <exception>
#include <string>
#include <utility>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "exchange/download_reply.h"
#include "exchange/download_rows.h"
#include "exchange/exchange_support.h"
#include "net/envelope.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

// The zone's place names, trimmed, from the current row of the zone grid.
FormFields JibunRequestParams(const Tmainf& form) {
  const Grid& zones = form.grd_jibun_master;
  const int row = zones.CurrentRow();
  using namespace jibun_master_col;
  return {{"param1", ToLowerAscii(form.UserId)},    {"param2", "jibun"},
          {"param3", Trim(zones.Cell(row, kSido))}, {"param4", Trim(zones.Cell(row, kGugun))},
          {"param5", Trim(zones.Cell(row, kDong))}, {"param6", Trim(zones.Cell(row, kRi))}};
}

FormFields RoadRequestParams(const Tmainf& form) {
  const Grid& zones = form.grd_road_master;
  const int row = zones.CurrentRow();
  using namespace road_master_col;
  return {{"param1", ToLowerAscii(form.UserId)},
          {"param2", "road"},
          {"param3", Trim(zones.Cell(row, kSido))},
          {"param4", Trim(zones.Cell(row, kGugun))},
          {"param5", Trim(zones.Cell(row, kDong))}};
}

struct DownloadKind {
  AddressSystem system;
  const char* prefix;
  FormFields (*request_params)(const Tmainf&);
  void (*insert_rows)(TDMF&, const std::string&, const DownloadedList&);
  void (*show_rows)(Grid&, const std::string&, const DownloadedList&);
  Grid Tmainf::*detail_grid;
};

constexpr DownloadKind kJibunDownload{AddressSystem::Jibun,     "JU",
                                      &JibunRequestParams,      &InsertDownloadedJibunRows,
                                      &ShowDownloadedJibunRows, &Tmainf::grd_jibun_detail};
constexpr DownloadKind kRoadDownload{AddressSystem::Road,     "RO",
                                     &RoadRequestParams,      &InsertDownloadedRoadRows,
                                     &ShowDownloadedRoadRows, &Tmainf::grd_road_detail};

void Download(Tmainf& form, const DownloadKind& kind, const std::string& code) {
  // A click on another zone while a download runs starts nothing.
  Tmainf::ExchangeScope exchange(form);
  if (!exchange.acquired() || code.empty()) return;
  try {
    LoadingPanelScope panel(form);
    const std::string part = kind.prefix + code;
    TWebPost& post = form.WebPost1();
    PrepareRequest(post, form.settings, "addresslist", kind.request_params(form), form.DbServer,
                   form.clock);
    post.TimeOut = Timeouts().other_ms;
    if (!PostShowingBytes(post, form.ui)) return;
    DownloadedList list;
    OffGuiThread(form.ui, form.dm, [&] {
      const Reply reply = Reply::ParseOwned(std::exchange(post.ReplyText, std::string()));
      if (!DownloadReplyUsable(reply)) return;
      list = ReadDownloadedRows(reply, kind.system);
      if (list.listed == 0) return;
      // The zone's rows reach the disk together, before the download returns.
      RunCommitted(form.dm, [&] { kind.insert_rows(form.dm, part, list); });
    });
    if (list.listed == 0) return;
    kind.show_rows(form.*kind.detail_grid, part, list);
  } catch (const std::exception&) {
    // The download ends here; rows already stored and shown stay.
  }
}

}  // namespace

void Tmainf::DownloadJibunDetail(const std::string& code) { Download(*this, kJibunDownload, code); }

void Tmainf::DownloadRoadDetail(const std::string& code) { Download(*this, kRoadDownload, code); }

}  // namespace kelvane
