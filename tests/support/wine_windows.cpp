/*
 * Detects Wine by the wine_get_version export, which Windows' own ntdll.dll lacks.
 */
#include <windows.h>

#include "support/wine.h"

namespace kelvane::test {

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kelvane::test
