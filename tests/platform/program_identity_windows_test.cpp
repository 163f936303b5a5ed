// What Windows, antivirus and the operator see of the built program: a
// version resource in Korean with the project's version, the program's icon
// under the name Qt gives its windows, and a manifest that runs it as the
// user, aware of each monitor's scaling and of long paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kelvane::test {
namespace {

// The built program, or the one KELVANE_IDENTITY_PROGRAM names: the
// installer's proof asks about the program as a shop gets it, packed,
// patched and installed.
std::wstring Program() {
  if (const wchar_t* installed = ::_wgetenv(L"KELVANE_IDENTITY_PROGRAM");
      installed != nullptr && *installed != L'\0') {
    return installed;
  }
  return PathFromUtf8(KELVANE_PROGRAM).wstring();
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\041204B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

std::wstring Wide(const char* utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

TEST(ProgramIdentityTest, TheVersionResourceIsKoreanAndTheProjects) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(Program().c_str(), &ignored);
  ASSERT_GT(size, 0u) << "kelvane.exe has no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(Program().c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, KELVANE_VERSION);
  EXPECT_EQ(VersionString(info, L"FileDescription"), Wide("기초DB 생성"));
  EXPECT_EQ(VersionString(info, L"ProductName"), Wide("기초DB 생성"));
  EXPECT_EQ(VersionString(info, L"ProductVersion"), Wide(KELVANE_VERSION));
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"kelvane.exe");
  EXPECT_FALSE(VersionString(info, L"CompanyName").empty());
}

TEST(ProgramIdentityTest, TheIconAndTheManifestAreThere) {
  HMODULE program = ::LoadLibraryExW(Program().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  // Qt gives the program's windows the icon of this name.
  EXPECT_NE(::FindResourceW(program, L"IDI_ICON1", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */),
            nullptr);
  HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(program, found)));
  const std::string manifest(bytes, ::SizeofResource(program, found));
  for (const char* needed : {"level=\"asInvoker\"", "PerMonitorV2",
                             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                             "WindowsSettings\">true</longPathAware>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(needed), std::string::npos) << needed << " in\n" << manifest;
  }
  ::FreeLibrary(program);
}

}  // namespace
}  // namespace kelvane::test
