// Whether the head office took a save request.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Accepted: the trimmed text of `results` is exactly "1" and `records`, read
// as a whole number, is greater than 0. A reply that cannot be read (not
// JSON, an error page, a member missing) is not accepted.
// `unreadable`, when given, gets why a reply could not be read at all.
bool SaveReplyAccepted(std::string_view body, std::string* unreadable = nullptr);

}  // namespace kelvane
