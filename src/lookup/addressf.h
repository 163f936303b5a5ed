// The address search dialog ("주소찾기") as the core sees it: the two search
// boxes, which search row shows, the result grid and the handlers. The
// opener's Tag fixes the address system for the dialog's life: 1 road-name,
// anything else lot-number. The dialog hands nothing back; it writes the
// zones it adds into the local table and makes the main window reload them.
#pragma once

#include <string>

#include "common/form.h"
#include "common/grid.h"
#include "lookup/catalogue_rows.h"
#include "net/web_post.h"

namespace kelvane {

class Tmainf;

// The box that gets the keyboard focus when the dialog shows.
enum class AddressFocus { None, JibunSearch, RoadSearch };

class Taddressf : public Form {
 public:
  static constexpr const char* kCaption = "주소찾기";
  static constexpr int kClientWidth = 784;
  static constexpr int kClientHeight = 562;
  static constexpr int kSearchRowHeight = 46;
  static constexpr const char* kHint =
      "시/구/군을 입력하세요.(예 : 서울 영등포구->영등포, 경기 고양시->고양)";
  static constexpr int kEnterKey = 13;
  static constexpr int kRoadTag = 1;

  explicit Taddressf(Tmainf& owner);
  ~Taddressf() override;
  Taddressf(const Taddressf&) = delete;
  Taddressf& operator=(const Taddressf&) = delete;

  bool RoadMode() const { return Tag == kRoadTag; }

  void FormShow();
  void btn_jibun_searchClick();
  void btn_road_searchClick();
  void txt_jibun_searchKeyDown(int key);
  void txt_road_searchKeyDown(int key);
  // "주소저장" of either row: adds the ticked rows as zones, reloads, closes.
  void btn_jibun_saveClick();
  // A transport error of the catalogue request: the grid stays cleared and
  // nothing is shown.
  void WebPost1Error(TWebPost& sender, const std::string& text, int code);

  Tmainf& owner;
  int Tag = 0;

  Grid grd_address;
  std::string txt_jibun_search;
  std::string txt_road_search;
  bool pnl_jibun_visible = true;
  bool pnl_road_visible = false;
  // Set by the handlers, applied once by the view.
  AddressFocus focus = AddressFocus::None;

  TWebPost WebPost1;
  // Time-out of the catalogue request (connecting, sending and receiving).
  int SearchTimeOut = 120000;

 private:
  // Clears the grid and asks the catalogue; true with the reply in
  // WebPost1.ReplyText when the request was answered.
  bool AskCatalogue(const std::string& text, bool road);
  void Search(const std::string& box_text, bool road);
  void SaveRoadZones();
  void SaveJibunZones();
};

}  // namespace kelvane
