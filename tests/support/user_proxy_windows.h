// The user's proxy as Internet Options keep it, for the tests of the Windows
// build: set for the life of the object, then put back as it was.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {

// The user's proxy setting as Internet Options store it (the binary value
// DefaultConnectionSettings), put back as it was at the end.
class UserProxySetting {
 public:
  // `proxy` as "host:port"; `bypass` as Internet Options list it
  // ("<local>;*.corp.example").
  UserProxySetting(const std::string& proxy, const std::string& bypass);
  ~UserProxySetting();
  UserProxySetting(const UserProxySetting&) = delete;
  UserProxySetting& operator=(const UserProxySetting&) = delete;

 private:
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> old_;
};

}  // namespace kelvane::test
