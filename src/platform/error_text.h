// The system's words for an error as UTF-8, for the log and the operator. On
// Windows the C++ library asks the system for them in the ANSI code page
// (CP949 on a Korean PC), which the log and the widgets, both UTF-8, garble;
// these ask for them as wide text.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace kelvane {

std::string ErrorText(const std::error_code& error);

// An exception's text, the words of a system error in it as ErrorText gives
// them.
std::string ErrorText(const std::exception& error);

}  // namespace kelvane
