/*
 * Builds the main window's state and holds what its handlers share: the grids, the loading panel,
 * the SQL routines passed on to the data module, and the guard for exchanges. An ExchangeScope
 * raises the running flag, and the loading panel reads that flag to decide whether it can be
 * cancelled, so the scope has to come before the panel. Both form-post clients point at the one
 * cancel flag.
 */
#include "app/mainf.h"

#include "net/web_post.h"
#include "update/web_update.h"

namespace kelvane {

namespace {

// The order has to follow jibun_master_col, whose indexes name these columns: 주소코드 is the third,
// and kCode is 2. The columns of width 0 hold codes and address parts.
Grid MakeJibunMaster() {
  return Grid("grd_jibun_master", {{"", 35, false},
                                   {"주 소", 300, false},
                                   {"주소코드", 0, false},
                                   {"관리코드", 0, false},
                                   {"도로명코드", 0, false},
                                   {"읍면동일련번호", 0, false},
                                   {"권역", 0, false},
                                   {"시/구/군", 0, false},
                                   {"읍/면/동", 0, false},
                                   {"리", 0, false}});
}

// In-place editing stays off for the lot-number details: the operator only
// assigns groups there.
Grid MakeJibunDetail() {
  return Grid("grd_jibun_detail", {{"", 35, false},
                                   {"그룹코드", 0, false},
                                   {"그룹명", 100, false},
                                   {"상세주소", 180, false},
                                   {"번지", 100, false},
                                   {"주소코드", 0, false},
                                   {"상세주소코드", 0, false}});
}

Grid MakeRoadMaster() {
  return Grid("grd_road_master", {{"", 35, false},
                                  {"주 소", 180, false},
                                  {"주소코드", 0, false},
                                  {"권역", 0, false},
                                  {"시/구/군", 0, false},
                                  {"읍/면", 0, false}});
}

Grid MakeRoadDetail() {
  return Grid("grd_road_detail", {{"", 35, false},
                                  {"그룹코드", 0, false},
                                  {"그룹명", 100, false},
                                  // The road name is kept in RI or DONG; DONG is the narrower.
                                  {"도로명", 130, true, 50},
                                  {"건물번호", 80, true, 60},
                                  {"상세주소", 150, true, 80},
                                  {"주소코드", 0, false},
                                  {"도로명코드", 0, false},
                                  {"읍/면", 60, true, 50}});
}

Grid MakeGroupGrid(const char* name, int name_width) {
  return Grid(name,
              {{"선택", 35, false}, {"그 룹 명", name_width, true, 20}, {"그룹코드", 0, false}});
}

}  // namespace

// Members are made in the order of their declaration, so settings is filled before web_update1_
// reads it; program_settings has been moved from by then.
Tmainf::Tmainf(TDMF& data_module, Ui& port, Settings program_settings, const Clock& time)
    : dm(data_module),
      ui(port),
      settings(std::move(program_settings)),
      clock(time),
      grd_jibun_master(MakeJibunMaster()),
      grd_jibun_detail(MakeJibunDetail()),
      grd_road_master(MakeRoadMaster()),
      grd_road_detail(MakeRoadDetail()),
      grd_group1(MakeGroupGrid("grd_group1", 140)),
      grd_group2(MakeGroupGrid("grd_group2", 120)),
      web_post_server_(std::make_unique<TWebPost>(&port)),
      web_post1_(std::make_unique<TWebPost>(&port)),
      web_update1_(std::make_unique<WebUpdate>(port, WebUpdateConfig::FromSettings(settings))) {
  Timer1.interval_ms = 1000;
  // The flag is declared before the clients and so destroyed after them; their pointers to it stay
  // valid as long as they live.
  web_post_server_->Cancel = &exchange_cancel_;
  web_post1_->Cancel = &exchange_cancel_;
  ConnectWebUpdate1();
}

// Defined here because the header only declares TWebPost and WebUpdate, and unique_ptr needs the
// full types to delete them.
Tmainf::~Tmainf() = default;

std::optional<std::string> Tmainf::ActivePageCaption() const {
  return pager_active_page == 0 ? "지번주소" : "도로명주소";
}

void Tmainf::ShowLoadingPanel() {
  pnl_loading_visible = true;
  ui.SetLoadingCancellable(exchange_running_);
  ui.ShowLoadingPanel();
  // Events are let through inside this call, so a click can enter another handler before it
  // returns; the running flag lets that handler turn back.
  ui.ProcessEvents();
}

void Tmainf::HideLoadingPanel() {
  pnl_loading_visible = false;
  ui.HideLoadingPanel();
  ui.ProcessEvents();
}

void Tmainf::WriteLog(const std::string& message) { dm.WriteLog(message); }

bool Tmainf::OpenQuery(Query& query, const std::string& statement, const std::string& tag,
                       const std::vector<std::string>& params) {
  return dm.OpenQuery(query, statement, tag, params);
}

bool Tmainf::ExecQuery(Query& query, const std::string& statement, const std::string& tag,
                       const std::vector<std::string>& params) {
  return dm.ExecQuery(query, statement, tag, params);
}

// A second scope made while one lives is not acquired and leaves both flags alone, so its end
// cannot release the first.
Tmainf::ExchangeScope::ExchangeScope(Tmainf& form)
    : form_(form), acquired_(!form.exchange_running_) {
  if (acquired_) {
    form_.exchange_running_ = true;
    form_.exchange_cancel_ = false;
  }
}

Tmainf::ExchangeScope::~ExchangeScope() {
  if (!acquired_) return;
  // Lowered before the callback, so that code closing the window from there finds no exchange
  // running. The callback runs in a destructor, so an exception from it would end the program.
  form_.exchange_running_ = false;
  if (form_.OnExchangeEnded) form_.OnExchangeEnded();
}

}  // namespace kelvane
