// Whether the Windows test programs run under Wine rather than Windows: for
// the few places where Wine does less than Windows (each says what).
#pragma once

namespace kelvane::test {

bool RunningUnderWine();

}  // namespace kelvane::test
