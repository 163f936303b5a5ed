// Runs a piece of the program in a forked child process and kills it with
// SIGKILL at a chosen moment of its work, as a power cut of the process would.
// The child tells the parent where it is by one-byte marks on a pipe: the
// parent's delay counts from one of those marks (by default the one that says
// the operation starts).
//
// Fork only from a process that runs no other thread (the test process before
// it talks HTTP itself): the child gets a copy of one thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {

// The marks a child writes.
namespace child_mark {
inline constexpr char kStarted = 'S';   // right before the operation starts
inline constexpr char kChanging = 'U';  // its first statement that changes the store
inline constexpr char kReturned = 'F';  // the operation has returned
// It returned having done its work, as the operator is shown it: its change
// must outlive whatever comes after.
inline constexpr char kDone = 'D';
}  // namespace child_mark

// The child's end of the pipe.
class ChildMarks {
 public:
  explicit ChildMarks(int fd) : fd_(fd) {}
  // Writes the mark; a parent that is gone ends the child at once.
  void Mark(char mark) const;

 private:
  int fd_;
};

// When to kill: `delay` after the child's `after` mark.
struct KillAt {
  std::chrono::microseconds delay{};
  char after = child_mark::kStarted;
};

// What the parent saw of one child.
struct ChildRun {
  std::string marks;            // every mark the child wrote, in order
  std::vector<double> mark_ms;  // when each arrived, in ms after the first
  bool killed = false;          // ended by the parent's SIGKILL
  int exit_code = -1;           // when it ended on its own, else -1
  int signal = 0;               // the signal that ended it, else 0
  std::optional<KillAt> kill;   // the kill that was asked for

  bool Has(char mark) const { return marks.find(mark) != std::string::npos; }
  // Milliseconds from the first mark to `mark`; -1 when it never came.
  double MsTo(char mark) const;
  // One line for failure messages: marks, delay and how the child ended.
  std::string Describe() const;
};

// Runs `body` in a forked child and returns what the parent saw. The child
// ends with _exit(body's result), so nothing of the parent's state is torn
// down twice; an exception out of `body` ends it with 125.
//   kill set: the child is killed its delay after its mark (a child that
//     ends before that moment, or never writes the mark, is not killed).
//   kill empty: the child runs to its end.
// A child that is still running after `limit` is killed and reported with
// exit_code -1 and killed false.
ChildRun RunInChild(const std::function<int(const ChildMarks&)>& body, std::optional<KillAt> kill,
                    std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace kelvane::test
