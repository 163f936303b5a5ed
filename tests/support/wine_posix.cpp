/*
 * The POSIX counterpart of the Wine check, which is always false.
 */
#include "support/wine.h"

namespace kelvane::test {

bool RunningUnderWine() { return false; }

}  // namespace kelvane::test
