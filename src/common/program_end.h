// The system has asked the program to end: SIGTERM or SIGINT on Linux, the
// end of the Windows session on Windows. From then on the program's one job
// is to write its tables and go: every transfer in flight stops where it is,
// none starts, and no update is staged or started.
#pragma once

namespace kelvane {

// Safe inside a signal handler: it only stores to a lock-free atomic.
void MarkProgramEnding();
bool ProgramEnding();

// Clears the mark again: for a test that ends the program several times in
// one process. The program never clears it.
void ForgetProgramEndingForTest();

}  // namespace kelvane
