// The rows of a zone address list reply (command "addresslist"), and their
// detail codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/fetch_reply.h"
#include "net/reply.h"

namespace kelvane {

// One address of the list, every field trimmed. A lot-number row has `apt`
// and `bunji`; a road-name row has all four.
struct DownloadedAddress {
  std::string apt, bunji, ri, dong;
};

struct DownloadedList {
  // The addresses read, in list order, up to the first row that could not be
  // read (which ends the list there).
  std::vector<DownloadedAddress> rows;
  // The length of the reply's list, the rows that could not be read included.
  std::size_t listed = 0;
  // True when a row could not be read and the list was cut there.
  bool cut_short = false;
};

// True when the reply's list is to be used: the trimmed `results` is exactly
// "1" and `records` is greater than 0. Throws ReplyError for a reply that is
// not a JSON object with both members.
bool DownloadReplyUsable(const Reply& reply);

// Reads `rows` of a usable reply. Throws ReplyError when `rows` is missing or
// not a list.
DownloadedList ReadDownloadedRows(const Reply& reply, AddressSystem system);

}  // namespace kelvane
