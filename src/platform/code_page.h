// Conversion between UTF-8 and the Korean code page (CP949, Windows' code
// page 949) by the system's own converter: iconv on Linux, the code page
// functions on Windows. Both give the same bytes for every character CP949
// holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

enum class CodePageDirection { kUtf8ToCp949, kCp949ToUtf8 };

// Tells how many input bytes to drop at a sequence the converter refuses.
using SkipRefused = std::size_t (*)(std::string_view rest);

// Converts the whole input into `out`. Each place the converter refuses (a
// character CP949 lacks, bytes that are not text of the source's kind, a cut
// sequence at the end) becomes one "?" after dropping `skip(rest)` bytes.
// Returns the number of places replaced.
std::size_t ConvertCodePage(CodePageDirection direction, std::string_view in, std::string& out,
                            SkipRefused skip);

}  // namespace kelvane
