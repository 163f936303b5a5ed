// The main window's start-up handlers: its show, its first activation with the
// update check, and the update component's events.
#include <exception>

#include "app/mainf.h"
#include "app/store_notice.h"
#include "common/global_module.h"
#include "update/web_update.h"

namespace kelvane {

void Tmainf::FormShow() {
  pager_active_page = 0;
  for (Grid* grid : {&grd_group1, &grd_group2, &grd_jibun_master, &grd_jibun_detail,
                     &grd_road_master, &grd_road_detail}) {
    ClearGrid(*grid);
  }
  // The address-database server until the sign-in reply names its own.
  DbServer = settings.db_server;
}

void Tmainf::FormActivate() {
  // Coming back from a dialog or another program activates the window again;
  // the check and the sign-in timer belong to the first time only.
  if (activated_) return;
  activated_ = true;
  Timer1.SetEnabled(false);
  // A table that is not on its own file, or starts empty while its data is
  // on disk, is told before anything else happens.
  TellStoreTroubles(dm, ui);
  // Every end of the check that does not close the program reports 1, 2 or 4
  // or succeeds, and each of those starts the sign-in timer.
  WebUpdate1().DoUpdate();
}

void Tmainf::ConnectWebUpdate1() {
  WebUpdate& update = WebUpdate1();
  update.OnStatus = [this](const std::string& text, int status, int error_code) {
    WebUpdate1Status(text, status, error_code);
  };
  update.OnFileProgress = [this](const std::string& file, std::int64_t received,
                                 std::int64_t size) {
    WebUpdate1FileProgress(file, received, size);
  };
  update.OnSuccess = [this] { WebUpdate1Success(); };
  update.OnAppRestart = [this] { return WebUpdate1AppRestart(); };
  update.OnAppDoClose = [this] { WebUpdate1AppDoClose(); };
}

void Tmainf::WebUpdate1Status(const std::string& text, int status, int error_code) {
  (void)text;
  (void)error_code;
  try {
    switch (status) {
      case update_status::kNoConnection:
      case update_status::kDownloadFailed:
      case update_status::kNoNewVersion:
        Timer1.SetEnabled(true);
        break;
      case update_status::kNewVersion:
        progressbar1.Set(true, progressbar1.maximum, progressbar1.position);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

void Tmainf::WebUpdate1Success() { Timer1.SetEnabled(true); }

void Tmainf::WebUpdate1FileProgress(const std::string& file, std::int64_t received,
                                    std::int64_t size) {
  (void)file;
  try {
    progressbar1.Set(progressbar1.visible, size, received);
  } catch (...) {
  }
}

bool Tmainf::WebUpdate1AppRestart() { return true; }

void Tmainf::WebUpdate1AppDoClose() { Close(); }

}  // namespace kelvane
