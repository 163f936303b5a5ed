// The views of the program's dialogs, one line per dialog, e.g.
//   RegisterModalView(typeid(Tloginf), [](Form& form, QWidget* parent) {
//     return std::make_unique<TloginfView>(static_cast<Tloginf&>(form), parent);
//   });
#include "app/view/modal_views.h"
#include "login/view/loginf_view.h"
#include "lookup/view/register_lookup_views.h"

namespace kelvane {

void RegisterDialogViews() {
  RegisterTloginfView();
  RegisterLookupViews();  // Taddressf, Tsetaddrf
}

}  // namespace kelvane
