/*
 * Replaces the current user's proxy value in the registry with one built by hand, and the
 * destructor writes the saved bytes back. The key stays open in between, since both ends use it.
 */
#include "support/user_proxy_windows.h"

#include <cstdint>

namespace kelvane::test {

namespace {

constexpr const wchar_t* kKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kValue = L"DefaultConnectionSettings";

}  // namespace

UserProxySetting::UserProxySetting(const std::string& proxy, const std::string& bypass) {
  ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
  DWORD size = 0;
  // Asks for the size alone first; a missing value leaves old_ empty, so the destructor deletes
  // the value instead of restoring it.
  if (::RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    old_.emplace(size, 0);
    ::RegQueryValueExW(key_, kValue, nullptr, nullptr, old_->data(), &size);
  }
  constexpr std::uint32_t kMagic = 0x46;
  constexpr std::uint32_t kManualProxy = 0x2;  // and no automatic detection
  std::vector<BYTE> value;
  // Low byte first: 0x46 is added as 46 00 00 00.
  auto add_number = [&](std::uint32_t n) {
    for (int i = 0; i < 4; ++i) value.push_back(static_cast<BYTE>(n >> (8 * i)));
  };
  // The byte count goes first, with no closing null: "ab" becomes 02 00 00 00 61 62.
  auto add_text = [&](const std::string& text) {
    add_number(static_cast<std::uint32_t>(text.size()));
    value.insert(value.end(), text.begin(), text.end());
  };
  add_number(kMagic);
  add_number(1);  // the settings' change counter
  add_number(kManualProxy);
  add_text(proxy);
  add_text(bypass);
  add_text("");  // no configuration script
  value.resize(value.size() + 32, 0);
  ::RegSetValueExW(key_, kValue, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

UserProxySetting::~UserProxySetting() {
  if (old_) {
    ::RegSetValueExW(key_, kValue, 0, REG_BINARY, old_->data(), static_cast<DWORD>(old_->size()));
  } else {
    ::RegDeleteValueW(key_, kValue);
  }
  ::RegCloseKey(key_);
}

}  // namespace kelvane::test
