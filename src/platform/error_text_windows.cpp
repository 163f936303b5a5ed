#include <windows.h>

#include <string>

#include "platform/error_text.h"

namespace kelvane {

namespace {

std::string Utf8(const wchar_t* wide, int length) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
  return text;
}

std::string WindowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system ends its messages with a line break.
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    --length;
  }
  std::string message = length > 0 ? Utf8(text, static_cast<int>(length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

std::string ErrorText(const std::error_code& error) {
  if (error.category() == std::system_category()) {
    return WindowsErrorText(static_cast<DWORD>(error.value()));
  }
  // The C runtime's own messages (errno) are English, in ASCII.
  return error.message();
}

std::string ErrorText(const std::exception& error) {
  std::string text = error.what();
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  if (system == nullptr) return text;
  // std::system_error (std::filesystem::filesystem_error too) puts the
  // code's message into its text: swapped for the readable one.
  const std::string garbled = system->code().message();
  const std::size_t at = garbled.empty() ? std::string::npos : text.rfind(garbled);
  if (at == std::string::npos) return text;
  return text.replace(at, garbled.size(), ErrorText(system->code()));
}

}  // namespace kelvane
