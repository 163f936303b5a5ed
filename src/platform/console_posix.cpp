#include "platform/console.h"

namespace kelvane {

// A program started from a desktop menu writes to the session's log at least,
// and on a terminal the person reads it.
bool StandardErrorIsShown() { return true; }

}  // namespace kelvane
