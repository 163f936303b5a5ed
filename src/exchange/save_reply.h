// Whether the head office took a save request.
#pragma once

#include <string_view>

namespace kelvane {

// Accepted: the trimmed text of `results` is exactly "1" and `records`, read
// as a whole number, is greater than 0. A reply that cannot be read (not
// JSON, an error page, a member missing) is not accepted.
bool SaveReplyAccepted(std::string_view body);

}  // namespace kelvane
