// The main window's buttons that open the address search and the
// auto-registration dialogs. Each dialog lives from the click until it
// closes; nothing is handed back (the address search writes into the local
// tables and reloads the zone list itself).
#include <exception>

#include "app/mainf.h"
#include "lookup/addressf.h"
#include "lookup/setaddrf.h"

namespace kelvane {

namespace {

void ShowAddressSearch(Tmainf& form, int tag) {
  if (form.ExchangeRunning()) return;
  try {
    // The dialog reloads the zone list, which empties the detail grids.
    if (!form.SettleUnsavedGroups()) return;
    Taddressf dialog(form);
    dialog.Tag = tag;
    form.ui.ShowModal(dialog);
  } catch (const std::exception&) {
  }
}

}  // namespace

void Tmainf::btn_jibun_master_saveClick() { ShowAddressSearch(*this, 0); }

void Tmainf::btn_road_master_saveClick() { ShowAddressSearch(*this, Taddressf::kRoadTag); }

void Tmainf::btn_auto_addrClick() {
  if (ExchangeRunning()) return;
  try {
    Tsetaddrf dialog(*this);
    ui.ShowModal(dialog);
  } catch (const std::exception&) {
  }
}

}  // namespace kelvane
