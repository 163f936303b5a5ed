#include "common/program_end.h"

#include <atomic>

namespace kelvane {

namespace {

// A static of its own, not a function's local static: a signal handler must
// not run the guarded initialisation of a function's static.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler may only store to a lock-free atomic");

}  // namespace

void MarkProgramEnding() { ending.store(true); }

bool ProgramEnding() { return ending.load(); }

void ForgetProgramEndingForTest() { ending.store(false); }

}  // namespace kelvane
