// Tells the program's modal-dialog registry which view shows a Tloginf.
#include <typeindex>

#include "app/view/modal_views.h"
#include "login/loginf.h"
#include "login/view/loginf_view.h"

namespace kelvane {

void RegisterTloginfView() {
  RegisterModalView(std::type_index(typeid(Tloginf)), &MakeTloginfView);
}

}  // namespace kelvane
