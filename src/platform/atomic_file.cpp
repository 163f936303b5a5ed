#include "platform/atomic_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "common/support_log.h"
#include "platform/error_text.h"
#include "platform/file_system.h"

namespace kelvane {

AtomicFileWriter::AtomicFileWriter(std::filesystem::path file, std::string_view temp_suffix)
    : file_(std::move(file)), temp_(Beside(file_, temp_suffix)) {
  out_ = OpenStdioFile(temp_, "wb");
  ok_ = out_ != nullptr;
  if (!ok_) FailWithErrno();
}

AtomicFileWriter::~AtomicFileWriter() {
  if (out_ == nullptr) return;
  std::fclose(out_);
  std::error_code ec;
  std::filesystem::remove(temp_, ec);  // our own unfinished temporary file
}

void AtomicFileWriter::Fail(std::string what, bool disk_full) {
  ok_ = false;
  if (!error_.empty()) return;
  error_ = std::move(what);
  disk_full_ = disk_full;
}

void AtomicFileWriter::FailWithErrno() {
  const int error = errno;
  Fail(ErrorText(std::error_code(error, std::generic_category())), error == ENOSPC);
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (!ok_) return false;
  if (!WriteStdioFile(out_, bytes)) FailWithErrno();
  return ok_;
}

bool AtomicFileWriter::Commit() {
  if (out_ == nullptr) return false;
  if (ok_ && !SyncStdioFile(out_)) FailWithErrno();
  if (std::fclose(out_) != 0) FailWithErrno();
  out_ = nullptr;
  std::error_code ec;
  if (ok_ && !MoveIntoPlace(temp_, file_, ec)) {
    Fail(ErrorText(ec), ec == std::errc::no_space_on_device);
    held_elsewhere_ = HeldByAnotherProgram(ec);
  }
  if (!ok_) {
    std::filesystem::remove(temp_, ec);
    return false;
  }
  // The rename is done and the new file is what every reader sees: the write
  // counts as done. A folder that cannot be synced keeps the rename as well
  // as the system's own writing does, which only the log can tell.
  if (!SyncFolder(file_.parent_path())) {
    folder_unsynced_ = ErrorText(std::error_code(errno, std::generic_category()));
    // The operator is told it saved; only the log can keep this.
    WriteSupportLog(PathToUtf8(file_.filename()) +
                    " is replaced, but its folder could not be synced (" + folder_unsynced_ +
                    "): a power cut may bring back the old file");
  }
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error) {
  AtomicFileWriter writer(file);
  const bool ok = writer.Write(bytes) && writer.Commit();
  if (!ok && error != nullptr) *error = writer.Error();
  return ok;
}

}  // namespace kelvane
