// Faults of the program's own file layer (scripts, settings, CSV, the
// atomic replacement, moving a file aside), injected through its hook as the
// fault VFS injects them below SQLite: the Nth call of a kind fails with a
// system error, once or from then on. Removed again when this ends.
#pragma once

#include <cerrno>
#include <string>

#include "platform/file_system.h"

namespace kelvane::test {

struct FileFault {
  FileCall call = FileCall::kWrite;
  int nth = 1;
  int error = ENOSPC;
  bool persistent = false;
};

inline std::string FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kOpen:
      return "file open";
    case FileCall::kWrite:
      return "file write";
    case FileCall::kSync:
      return "file sync";
    case FileCall::kRename:
      return "file rename";
    case FileCall::kSyncFolder:
      return "folder sync";
  }
  return "?";
}

class FileFaults {
 public:
  FileFaults() {
    SetFileFaultHook([this](FileCall call, const std::filesystem::path&) {
      ++calls_[static_cast<int>(call)];
      if (!armed_ || call != fault_.call) return 0;
      const int n = calls_[static_cast<int>(call)];
      if (n == fault_.nth || (fault_.persistent && n > fault_.nth)) {
        fired_ = true;
        return fault_.error;
      }
      return 0;
    });
  }
  ~FileFaults() { SetFileFaultHook(nullptr); }
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  void Arm(const FileFault& fault) {
    for (int& count : calls_) count = 0;
    fault_ = fault;
    fired_ = false;
    armed_ = true;
  }
  void Disarm() { armed_ = false; }
  bool Fired() const { return fired_; }
  int Calls(FileCall call) const { return calls_[static_cast<int>(call)]; }

 private:
  FileFault fault_;
  bool armed_ = false;
  bool fired_ = false;
  int calls_[static_cast<int>(FileCall::kSyncFolder) + 1] = {};
};

}  // namespace kelvane::test
