/*
 * Judges standard error by its handle: one that is missing, invalid or of unknown type counts as
 * lost.
 */
#include <windows.h>

#include "platform/console.h"

namespace kelvane {

bool StandardErrorIsShown() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  return GetFileType(error) != FILE_TYPE_UNKNOWN;
}

}  // namespace kelvane
