// What the two systems share of HeldFile: its handle (a descriptor or a
// HANDLE, -1 when none) moves with it and is closed once.
#include "platform/program_files.h"

#include <utility>

namespace kelvane {

HeldFile::~HeldFile() { Close(); }

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace kelvane
