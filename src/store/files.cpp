#include "store/files.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "platform/file_system.h"

namespace kelvane {
namespace {

std::tm LocalNow() { return LocalTime(std::time(nullptr)); }

}  // namespace

long long FileSizeInUnits(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return 0;
  std::ifstream stream(file, std::ios::binary);
  if (!stream.is_open()) return 0;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return 0;
  return static_cast<long long>(size / 128);
}

std::filesystem::path StampedName(const std::filesystem::path& file, std::string_view reason) {
  std::tm t = LocalNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  const std::string base = "." + std::string(reason) + "-" + stamp;
  std::error_code ec;
  std::filesystem::path target = Beside(file, base);
  for (int n = 2;
       std::filesystem::exists(target, ec) || std::filesystem::exists(Beside(target, "-wal"), ec) ||
       std::filesystem::exists(Beside(target, "-journal"), ec);
       ++n) {
    target = Beside(file, base + "-" + std::to_string(n));
  }
  return target;
}

void RemoveDatabaseFiles(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(Beside(file, suffix), ec);
  }
}

bool FolderTakesFiles(const std::filesystem::path& folder) {
  const std::filesystem::path probe = StampedName(folder / "kelvane-probe", "tmp");
  std::FILE* file = OpenStdioFile(probe, "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string_view reason) {
  const std::filesystem::path target = StampedName(file, reason);
  std::error_code ec;
  // A journal left beside a new file of the old name would be played back
  // into it, and a journal moved without its file loses the rows it holds:
  // the file and its journals move together, or none of them does. An empty
  // "-journal" (what a commit leaves) holds nothing and stays.
  // Journals without their file (which would be taken up by a new file of
  // the name) are moved aside all the same, but no file is then reported.
  std::vector<const char*> moved;
  bool whole = true;
  bool main_file = false;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::filesystem::path from = Beside(file, suffix);
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) continue;
    if (*suffix == '\0') main_file = true;
    if (std::string_view(suffix) == "-journal" && std::filesystem::file_size(from, ec) == 0) {
      continue;
    }
    if (!MoveIntoPlace(from, Beside(target, suffix), ec)) {
      whole = false;
      break;
    }
    moved.push_back(suffix);
  }
  if (!whole) {
    // Should a file not go back either, no new file of the name is made
    // (nothing is reported moved) and every byte stays where it is.
    for (const char* suffix : moved) {
      MoveIntoPlace(Beside(target, suffix), Beside(file, suffix), ec);
    }
  }
  SyncFolder(file.parent_path());
  return whole && main_file ? target : std::filesystem::path();
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return false;
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  bytes.resize(size);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return static_cast<std::uintmax_t>(in.gcount()) == size;
}

bool AppendLogEntry(const std::filesystem::path& log, std::string_view message) {
  std::tm t = LocalNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
  std::string line(message);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::string entry = std::string(stamp) + "\r\n" + Utf8ToCp949(line) + "\r\n";
  std::FILE* out = OpenStdioFile(log, "ab");
  if (out == nullptr) return false;
  bool ok = std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace kelvane
