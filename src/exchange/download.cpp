// A zone's detail addresses, downloaded from the address-database server the
// first time the zone is shown without any. A failed transfer or an unusable
// reply leaves the zone empty, and the next click asks again. Addresses that
// came but could not be stored (a full disk, an I/O error) are not shown as
// if they were: the zone stays empty and the operator is told.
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
  StoredRows (*insert_rows)(TDMF&, const std::string&, const DownloadedList&);
  void (*show_rows)(Grid&, const std::string&, const DownloadedList&, const StoredRows&);
  Grid Tmainf::*detail_grid;
};

constexpr DownloadKind kJibunDownload{AddressSystem::Jibun,     "JU",
                                      &JibunRequestParams,      &InsertDownloadedJibunRows,
                                      &ShowDownloadedJibunRows, &Tmainf::grd_jibun_detail};
constexpr DownloadKind kRoadDownload{AddressSystem::Road,     "RO",
                                     &RoadRequestParams,      &InsertDownloadedRoadRows,
                                     &ShowDownloadedRoadRows, &Tmainf::grd_road_detail};

constexpr const char* kCaption = "기초DB 생성";
// What a transport error's box is titled after.
constexpr const char* kOperation = "주소 내려받기";
constexpr const char* kNotStored =
    "내려받은 주소를 PC에 저장하지 못했습니다.\n구역을 다시 선택하면 다시 내려받습니다.";
constexpr const char* kStopped =
    "주소 내려받기를 취소했습니다.\n구역을 다시 선택하면 다시 내려받습니다.";
constexpr const char* kNotStoredDiskFull =
    "디스크 공간이 부족하여 내려받은 주소를 PC에 저장하지 못했습니다.\n디스크 공간을 확보한 "
    "뒤 구역을 다시 선택해 주십시오.";

// The zone's rows in one transaction: all of them reach the disk, or (after
// a fault of the disk) none. Throws StoreError when none did.
StoredRows StoreRows(Tmainf& form, const DownloadKind& kind, const std::string& part,
                     const DownloadedList& list) {
  TDMF::Transaction transaction(form.dm);
  StoredRows stored = kind.insert_rows(form.dm, part, list);
  if (!transaction.Commit()) throw StoreError("download: commit failed", transaction.FaultCode());
  return stored;
}

void Download(Tmainf& form, const DownloadKind& kind, const std::string& code) {
  // A click on another zone while a download runs starts nothing.
  Tmainf::ExchangeScope exchange(form);
  if (!exchange.acquired() || code.empty()) return;
  int store_fault = 0;
  bool stopped = false;
  try {
    LoadingPanelScope panel(form);
    const std::string part = kind.prefix + code;
    TWebPost& post = form.WebPost1();
    PrepareRequest(post, form.settings, "addresslist", kind.request_params(form), form.DbServer,
                   form.clock);
    post.TimeOut = Timeouts().other_ms;
    post.Operation = kOperation;
    if (!PostShowingBytes(post, form.ui)) {
      if (post.LastCancelled()) throw OperationStopped();
      return;
    }
    DownloadedList list;
    StoredRows stored;
    OffGuiThread(
        form.ui, form.dm,
        [&] {
          const std::size_t size = post.ReplyText.size();
          const Reply reply = [&] {
            try {
              return Reply::ParseOwned(std::exchange(post.ReplyText, std::string()));
            } catch (const ReplyError& error) {
              LogUnreadableReply(post, size, error.what());
              throw;
            }
          }();
          if (!DownloadReplyUsable(reply)) return;
          list = ReadDownloadedRows(reply, kind.system);
          if (list.listed == 0) return;
          try {
            stored = StoreRows(form, kind, part, list);
          } catch (const StoreError& error) {
            form.WriteLog(std::string("Download: ") + error.what());
            store_fault = error.code() == 0 ? SQLITE_IOERR : error.code();
          }
        },
        form.CancelFlag());
    if (list.listed == 0) return;
    if (store_fault == 0) kind.show_rows(form.*kind.detail_grid, part, list, stored);
  } catch (const OperationStopped&) {
    // Nothing of the zone was kept: it stays empty and asks again.
    stopped = true;
  } catch (const std::exception&) {
    // A reply that cannot be read: the zone stays empty and asks again.
  }
  if (stopped) {
    ShowMessageBox(form.ui, kCaption, MsgKind::Information, kStopped);
  } else if (store_fault != 0) {
    ShowMessageBox(form.ui, kCaption, MsgKind::Warning,
                   (store_fault & 0xff) == SQLITE_FULL ? kNotStoredDiskFull : kNotStored);
  }
}

}  // namespace

void Tmainf::DownloadJibunDetail(const std::string& code) { Download(*this, kJibunDownload, code); }

void Tmainf::DownloadRoadDetail(const std::string& code) { Download(*this, kRoadDownload, code); }

}  // namespace kelvane
