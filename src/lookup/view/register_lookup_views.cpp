/*
 * Ties the core type of each lookup dialog to the factory of its view, so a modal form is matched
 * by type.
 */
#include "lookup/view/register_lookup_views.h"

#include <typeindex>

#include "app/view/modal_views.h"
#include "lookup/addressf.h"
#include "lookup/setaddrf.h"
#include "lookup/view/addressf_view.h"
#include "lookup/view/setaddrf_view.h"

namespace kelvane {

void RegisterLookupViews() {
  RegisterModalView(std::type_index(typeid(Taddressf)), &MakeTaddressfView);
  RegisterModalView(std::type_index(typeid(Tsetaddrf)), &MakeTsetaddrfView);
}

}  // namespace kelvane
