#include "platform/error_text.h"

namespace kelvane {

// The C library's messages follow the locale's character set, UTF-8 here.
std::string ErrorText(const std::error_code& error) { return error.message(); }

std::string ErrorText(const std::exception& error) { return error.what(); }

}  // namespace kelvane
