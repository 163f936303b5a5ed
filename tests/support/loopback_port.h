// A loopback port that nothing listens on: bound once by the system's choice,
// then given back, for tests of a server that is not there.
#pragma once

namespace kelvane::test {

int UnusedLoopbackPort();

}  // namespace kelvane::test
