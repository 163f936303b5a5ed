// The main window as the core sees it: its six grids, the sign-in values, the
// shell widgets and every handler. The Qt view (TmainfView) only shows this
// state and forwards events; tests drive it directly with a scripted Ui.
//
// The handlers are grouped by subsystem and live in that subsystem's folder:
//   app/       construction, start-up, loading panel, update, store routines
//   login/     the sign-in run (Timer1Timer)
//   zones/     grid interactions, groups, lot-number and road-name zones, CSV
//   exchange/  fetch, save, zone address download
//   lookup/    opening the address search and auto-registration dialogs
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/form.h"
#include "common/grid.h"
#include "common/settings.h"
#include "common/ui.h"
#include "common/widgets.h"
#include "store/kept_copies.h"
#include "store/store.h"

namespace kelvane {

class TWebPost;
class WebUpdate;

// Column indexes of the main window's grids, by their headers.
namespace jibun_master_col {
enum : int {
  kCheck = 0,
  kAddress,
  kCode,
  kManagement,
  kRoadCode,
  kTownSerial,
  kSido,
  kGugun,
  kDong,
  kRi
};
}
namespace jibun_detail_col {
enum : int { kCheck = 0, kGroupCode, kGroupName, kDetailAddress, kLotNumber, kPart, kCode };
}
namespace road_master_col {
enum : int { kCheck = 0, kAddress, kCode, kSido, kGugun, kDong };
}
namespace road_detail_col {
enum : int {
  kCheck = 0,
  kGroupCode,
  kGroupName,
  kRoadName,
  kBuildingNumber,
  kDetailAddress,
  kPart,
  kCode,
  kTownship
};
}
namespace group_col {
enum : int { kCheck = 0, kName, kCode };
}

class Tmainf : public Form {
 public:
  static constexpr const char* kCaption = "기초DB 생성";
  static constexpr int kClientWidth = 1008;
  static constexpr int kClientHeight = 662;

  Tmainf(TDMF& dm, Ui& ui, Settings settings, const Clock& clock = SystemClock());
  ~Tmainf() override;
  Tmainf(const Tmainf&) = delete;
  Tmainf& operator=(const Tmainf&) = delete;

  // The caption of the pager's active page.
  std::optional<std::string> ActivePageCaption() const override;

  // --- app/: start-up, lifecycle, update -----------------------------------
  void FormShow();
  void FormActivate();
  void WebUpdate1Status(const std::string& text, int status, int error_code);
  void WebUpdate1Success();
  void WebUpdate1FileProgress(const std::string& file, std::int64_t received, std::int64_t size);
  bool WebUpdate1AppRestart();
  void WebUpdate1AppDoClose();
  // "정보": the program, its version, the shop, the libraries and their
  // licences, in an information box.
  void btn_infoClick();

  // The loading panel: shown with its animation turning, events let through.
  void ShowLoadingPanel();
  void HideLoadingPanel();

  // The store routines every handler runs its SQL through.
  void WriteLog(const std::string& message);
  bool OpenQuery(Query& query, const std::string& statement, const std::string& tag,
                 const std::vector<std::string>& params = {});
  bool ExecQuery(Query& query, const std::string& statement, const std::string& tag,
                 const std::vector<std::string>& params = {});

  // --- login/: the sign-in run ---------------------------------------------
  void Timer1Timer();

  // --- zones/: grid interactions -------------------------------------------
  void chk_jibun_masterClick();
  void chk_jibun_detailClick();
  void chk_road_masterClick();
  void chk_road_detailClick();
  void grd_jibun_detailClickCell(int row, int col);
  void grd_road_detailClickCell(int row, int col);
  void grd_group1CheckBoxClick(int col, int row, bool state);
  void grd_group2CheckBoxClick(int col, int row, bool state);

  // --- zones/: groups ------------------------------------------------------
  void LoadGroup1();
  void LoadGroup2();
  void btn_group1_saveClick();
  void btn_group2_saveClick();
  void btn_group1_delClick();
  void btn_group2_delClick();
  void grd_group1DblClick();
  void grd_group2DblClick();
  // Seeds the eight default lot-number groups when grd_group1 is empty and
  // the GROUP table came whole from its files.
  void SeedDefaultGroups();

  // --- zones/: lot-number zones --------------------------------------------
  void LoadJibunMaster();
  void LoadJibunDetail(const std::string& zone_code, const std::string& management_code);
  void grd_jibun_masterClickCell(int row, int col);
  void grd_jibun_masterDblClick();
  void btn_jibun_master_delClick();
  void btn_jibun_detail_saveClick();
  void btn_jibun_detail_delClick();

  // --- zones/: road-name zones ---------------------------------------------
  void LoadRoadMaster();
  void LoadRoadDetail(const std::string& zone_code);
  void grd_road_masterClickCell(int row, int col);
  void grd_road_masterDblClick();
  void btn_road_master_delClick();
  void btn_road_detail_saveClick();
  void btn_road_detail_delClick();

  // --- zones/: unsaved group assignments ----------------------------------
  // Detail rows on screen whose group differs from the one the table holds:
  // assignments made in a detail grid that only its "입 력" stores.
  int UnsavedGroupCount();
  // Before anything that would drop them (another zone, a reload of the zone
  // list, the end of the program): asks whether to save them. True: go on,
  // saved or thrown away as the operator chose; false: stay, with the zone
  // grid's selection back on the zone whose details are on screen. A save
  // that fails also stays.
  bool SettleUnsavedGroups();
  // The operator closes the main window: false keeps it open.
  bool FormCloseQuery();

  // --- zones/: keyboard ----------------------------------------------------
  // The focused cell's key in a detail grid: assigns the ticked group to the
  // row, or takes its group away, as a click on its group-name cell does.
  void grd_jibun_detailGroupKey(int row);
  void grd_road_detailGroupKey(int row);

  // --- zones/: spreadsheet export ------------------------------------------
  void btn_excel_jibunClick();

  // --- exchange/ -----------------------------------------------------------
  void btn_receive_jibunClick();
  void btn_receive_roadClick();
  void ReceiveJibunDB();
  void ReceiveRoadDB();
  void btn_send_jibunClick();
  void btn_send_roadClick();
  void DownloadJibunDetail(const std::string& code);
  void DownloadRoadDetail(const std::string& code);

  // --- exchange/: "이전 자료 복원" -------------------------------------------
  // The copies a fetch or a restore kept of the PC's data, newest first.
  std::vector<KeptCopy> KeptCopies() const;
  // Asks, then replaces the copy's address system with it in one
  // transaction (after keeping a copy of what it replaces), refreshes the
  // grids and says what was restored or why nothing was.
  void RestoreKeptCopy(const KeptCopy& copy);

  // --- lookup/: the two dialogs --------------------------------------------
  void btn_jibun_master_saveClick();  // "주소찾기", lot-number
  void btn_road_master_saveClick();   // "주소찾기", road-name
  void btn_auto_addrClick();          // "자동추가등록"

  // --- One exchange at a time ----------------------------------------------
  // While a fetch, save, download or search runs, no click starts another
  // operation. Handlers that talk to a server take an ExchangeScope first and
  // return at once when it is not acquired.
  bool ExchangeRunning() const { return exchange_running_; }
  // The operator's 취소 of the exchange that runs (the loading panel's
  // button): its transfer stops where it is and its store share rolls back.
  // Safe from any thread; cleared when the next exchange begins.
  void CancelExchange() { exchange_cancel_ = true; }
  bool ExchangeCancelled() const { return exchange_cancel_; }
  const std::atomic<bool>* CancelFlag() const { return &exchange_cancel_; }
  // Called once an exchange has ended, its messages told (the window closes
  // then when the operator asked to close it during the exchange).
  std::function<void()> OnExchangeEnded;
  class ExchangeScope {
   public:
    explicit ExchangeScope(Tmainf& form);
    ~ExchangeScope();
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
    bool acquired() const { return acquired_; }

   private:
    Tmainf& form_;
    bool acquired_;
  };

  // --- State ---------------------------------------------------------------
  TDMF& dm;
  Ui& ui;
  Settings settings;
  const Clock& clock;

  Grid grd_jibun_master;
  Grid grd_jibun_detail;
  Grid grd_road_master;
  Grid grd_road_detail;
  Grid grd_group1;
  Grid grd_group2;

  // Tick-all boxes over the header cell of column 0.
  CheckBoxState chk_jibun_master;
  CheckBoxState chk_jibun_detail;
  CheckBoxState chk_road_master;
  CheckBoxState chk_road_detail;

  // Sign-in values.
  std::string UserId;
  std::string UserLevel;
  std::string Company;
  std::string ChangeIp;
  std::string DbServer;
  // The window toolkit and its version ("Qt 6.4.2"), which the view names.
  std::string Toolkit;
  std::string LoginState;

  // Shell widgets.
  int pager_active_page = 0;  // 0 "지번주소", 1 "도로명주소" (its tab is hidden)
  TimerState Timer1;
  ProgressBarState progressbar1;
  bool pnl_loading_visible = false;

  // The form-post clients: WebPost_Server for the head office, WebPost1 for the
  // address-database server.
  TWebPost& WebPost_Server() { return *web_post_server_; }
  TWebPost& WebPost1() { return *web_post1_; }

  // The self-update component, checked once at the first activation.
  WebUpdate& WebUpdate1() { return *web_update1_; }

 private:
  bool exchange_running_ = false;
  std::atomic<bool> exchange_cancel_{false};
  bool activated_ = false;
  std::unique_ptr<TWebPost> web_post_server_;
  std::unique_ptr<TWebPost> web_post1_;
  std::unique_ptr<WebUpdate> web_update1_;
  // Points WebUpdate1's events at the WebUpdate1* handlers (app/shell.cpp).
  void ConnectWebUpdate1();
};

}  // namespace kelvane
