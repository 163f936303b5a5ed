// What a TLS connection trusts on Windows when an authority file (CA_FILE)
// is named. Schannel takes a named file as the only trusted authorities;
// the file's are to come on top of the system's, as on Linux, so both are
// handed over together.
#pragma once

#include <string>

namespace kelvane {

// The system's trusted authorities (the root store the user sees, the
// machine's included) followed by the file's, as PEM. Read at each call:
// only the sign-ins go over TLS, and a change of the store counts at once.
// Empty when the file cannot be read or holds nothing.
//
// Authorities that Windows fetches from Windows Update the first time a
// server needs one are not in the store until then: while a file is named,
// a server of such an authority is trusted once Windows has fetched it.
std::string TrustedAuthoritiesPem(const std::string& ca_file);

}  // namespace kelvane
