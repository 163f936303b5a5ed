/*
 * Copies the rows of a parsed reply into trimmed address records and stops at the first one that
 * cannot be read.
 */
#include "exchange/download_reply.h"

#include "common/text.h"

namespace kelvane {

bool DownloadReplyUsable(const Reply& reply) { return reply.Succeeded(ResultsCheck::Trimmed); }

DownloadedList ReadDownloadedRows(const Reply& reply, AddressSystem system) {
  DownloadedList list;
  const ReplyRows rows = reply.Rows("rows");
  list.listed = rows.size();
  list.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    try {
      const ReplyRow row = rows[i];
      DownloadedAddress address;
      // A lot-number row is not asked for `ri` or `dong`, which stay empty.
      if (system == AddressSystem::Road) {
        address.ri = Trim(row.View("ri"));
        address.dong = Trim(row.View("dong"));
        address.bunji = Trim(row.View("bunji"));
        address.apt = Trim(row.View("apt"));
      } else {
        address.apt = Trim(row.View("apt"));
        address.bunji = Trim(row.View("bunji"));
      }
      // Added only once all its fields are read, so no half-filled address gets in. If the third
      // of five rows fails, `rows` holds 2 and `listed` is 5.
      list.rows.push_back(std::move(address));
    } catch (const ReplyError&) {
      list.cut_short = true;
      break;
    }
  }
  return list;
}

}  // namespace kelvane
