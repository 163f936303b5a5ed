// A library named without its folder comes from the system's folder only,
// not from beside the program (where beside_library.dll lies, as a DLL named
// like a system one could lie beside kelvane.exe or the update's copy).
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/library_search.h"

namespace kelvane {
namespace {

TEST(LibrarySearchTest, ANameWithoutFolderIsLookedForInTheSystemFolderOnly) {
  LoadLibrariesFromSystemFolderOnly();

  EXPECT_EQ(LoadLibraryW(L"beside_library.dll"), nullptr) << "taken from beside the program";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});

  // The system's libraries, and one named with its full path, still load.
  for (const wchar_t* system_library : {L"crypt32.dll", L"secur32.dll", L"winhttp.dll"}) {
    EXPECT_NE(LoadLibraryW(system_library), nullptr) << GetLastError();
  }
  const HMODULE beside = LoadLibraryW(KELVANE_BESIDE_LIBRARY);
  ASSERT_NE(beside, nullptr) << GetLastError();
  using Answer = int (*)();
  const auto answer = reinterpret_cast<Answer>(
      reinterpret_cast<void*>(GetProcAddress(beside, "BesideLibraryAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  FreeLibrary(beside);
}

}  // namespace
}  // namespace kelvane
