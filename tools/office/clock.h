// The server's notion of today, which `key2` and `serverdate` are made from.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::office {

// Today's local date as "YYYY-MM-DD".
std::string ServerDate();
// Today's local date as the number YYYYMMDD plus `offset`: the `key2` a client must send.
long long ExpectedKey2(long long offset);
int64_t NowSeconds();

}  // namespace kelvane::office
