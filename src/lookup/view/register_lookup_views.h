// Registers the views of the address search and auto-registration dialogs in
// the program's modal-dialog registry.
#pragma once

namespace kelvane {

void RegisterLookupViews();

}  // namespace kelvane
