// The first tick of Timer1: the sign-in dialog, then the first load of the
// zone and group lists.
#include "app/mainf.h"
#include "common/global_module.h"
#include "login/loginf.h"

namespace kelvane {

void Tmainf::Timer1Timer() {
  // The run happens once per start, however often the timer would fire.
  Timer1.SetEnabled(false);
  try {
    {
      Tloginf login(*this);
      ui.ShowModal(login);
    }
    if (LoginState != "T") {
      Close();
      return;
    }
    LoadJibunMaster();
    LoadRoadMaster();
    LoadGroup1();
    LoadGroup2();
    // An empty list keeps one blank row, whose code reads as 0.
    if (TextToInt(grd_group1.Cell(grd_group1.FirstDataRow(), group_col::kCode)) == 0) {
      SeedDefaultGroups();
    }
  } catch (...) {
    // The run ends where it was; whatever was loaded stays loaded.
  }
}

}  // namespace kelvane
