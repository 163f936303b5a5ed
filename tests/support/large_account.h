// A shop with a large account: two lot-number zones and many details, put
// straight into the store in one transaction (a fetch of the same size would
// take the test's time, not the operation's).
#pragma once

#include "store/store.h"

namespace kelvane::test {

// Zones A0001 (서울특별시 강남구 역삼동) and A0002 (경기도 양평군 양평읍),
// `details` details split between them, and one group. Fails the test when
// the store refuses a row.
void PutLargeAccount(TDMF& dm, int details);

}  // namespace kelvane::test
