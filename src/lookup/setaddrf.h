// The auto-added address registration dialog ("자동 추가 주소 등록") as the
// core sees it. All of its data lives on the head-office web server: the
// head-office copy of the lot-number zones and their details to choose from,
// and the addresses registered so far. It never touches the local tables and
// talks to the server through the network pack's client, a fresh one per
// request.
#pragma once

#include <string>

#include "common/form.h"
#include "common/grid.h"
#include "lookup/change_lists.h"
#include "net/form_encoding.h"

namespace kelvane {

class Reply;
class Tmainf;

class Tsetaddrf : public Form {
 public:
  static constexpr const char* kCaption = "자동 추가 주소 등록";
  static constexpr int kClientWidth = 1008;
  static constexpr int kClientHeight = 615;
  static constexpr int kBottomBarHeight = 40;
  static constexpr int kMasterWidth = 295;
  static constexpr int kChangeWidth = 375;
  static constexpr const char* kChangeCaption = "등록된 자료";
  static constexpr const char* kNoticeLine1 =
      "주소를 본사서버에 저장한 다음 처리하시기 바라며 동별로 등록해 주세요.";
  static constexpr const char* kNoticeLine2 =
      "등록된 주소는 5일간  업소에서 사용하는 프로그램에 자동 추가됩니다.";
  static constexpr const char* kDeleteQuestion = "삭제하면 복구 할 수 없습니다.";
  static constexpr const char* kDeleteTitle = "삭제확인";
  static constexpr const char* kRegistered = "등록 성공";
  static constexpr const char* kRegisterFailed = "등록 실패";
  static constexpr const char* kDeleted = "삭제 성공";
  static constexpr const char* kDeleteFailed = "삭제 실패";

  explicit Tsetaddrf(Tmainf& owner);
  ~Tsetaddrf() override;
  Tsetaddrf(const Tsetaddrf&) = delete;
  Tsetaddrf& operator=(const Tsetaddrf&) = delete;

  void FormShow();
  void grd_jibun_masterClickCell(int row, int col);
  // "선택항목등록".
  void btn_jibun_saveClick();
  // "선택항목삭제".
  void btn_jibun_delClick();
  // "닫 기".
  void btn_jibun_closeClick();

  // Fill the zone grid (emptying the detail grid), the detail grid of one
  // zone, and the registered grid. Every failure leaves the grid cleared (or
  // with the rows filled before it); a request that did not get the head
  // office's answer is told as the form-post client tells it, a reply that
  // came and cannot be used is not. The zone list says false when its request
  // was not answered, or was stopped because the program is ending.
  bool LoadZoneMasterList();
  void LoadZoneDetailList(const std::string& master_code);
  void LoadChangeList();

  Tmainf& owner;

  Grid grd_jibun_master;
  Grid grd_jibun_detail;
  Grid grd_jibun_addr_change;

  // Read time-outs of the network pack's client: the lists, and registration
  // and deletion.
  int ListReadTimeOut = 8000;
  int EditReadTimeOut = 120000;

 private:
  // Sends a command with key1, key2, param4 (the user id) and `params`;
  // throws TransportError for a failed request (after telling the operator
  // why, when the head office did not answer it), ReplyError for a reply that
  // cannot be read.
  Reply Send(const char* command, const FormFields& params, int read_timeout_ms);
  // Sends a change and tells whether it succeeded; false for any failure.
  // Throws TransferStopped when the program is ending, which is no failure
  // to tell.
  bool SendChange(const char* command, const FormFields& params);
};

}  // namespace kelvane
