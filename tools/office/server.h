// Serving: the three listeners on 127.0.0.1 until SIGINT or SIGTERM.
#pragma once

#include "options.h"

namespace kelvane::office {

// Returns the process exit code: 0 after a clean stop, 1 when start-up failed.
int Serve(const Options& options);

}  // namespace kelvane::office
