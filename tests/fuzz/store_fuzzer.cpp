// Fuzz target: the store's loading of its files. The first byte picks one of
// the files of the store folder (a table file, a script file or the commit
// file), the rest is that file's content. The store is opened on a fresh folder holding only
// that file. Whatever the file holds, the store must come up with its three
// tables usable and in their files, must never delete the file (a file it
// cannot use is moved aside), and what it then saves must load back the same,
// from the table files and from the script files alike.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "store/query.h"
#include "store/store.h"
#include "store/tables.h"

namespace kelvane::fuzz {
namespace {

namespace fs = std::filesystem;

// A folder for one input, removed with everything in it afterwards. On a
// memory file system when there is one, so the store's syncs cost little.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kelvane-store-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(out.good(), "the fuzz input can be written as a store file");
}

// Every row of every table, in key order, as one text per table.
std::vector<std::string> Contents(TDMF& dm) {
  std::vector<std::string> contents;
  for (const TableDef& table : StoreTables()) {
    Require(dm.IsPersistent(table.name), "every table lives in its table file");
    Query query(dm);
    std::string fields = FieldList(table);
    std::string text;
    if (dm.OpenQuery(
            query,
            "SELECT " + fields + " FROM \"" + std::string(table.name) + "\" ORDER BY PART, CODE",
            "fuzz: ")) {
      for (; !query.Eof(); query.Next()) {
        for (int i = 0; i < query.FieldCount(); ++i) {
          text += query.IsNull(i) ? std::string("<null>") : "[" + query.Field(i) + "]";
        }
        text += "\n";
      }
    } else {
      // An empty table; a table that cannot be read at all fails here.
      Query count(dm);
      Require(
          dm.OpenQuery(count, "SELECT count(*) FROM \"" + std::string(table.name) + "\"", "fuzz: "),
          "every table can be read");
      Require(count.Field(0) == "0", "a table that lists no rows counts none");
    }
    contents.push_back(std::move(text));
  }
  return contents;
}

bool SomeFileHolds(const fs::path& folder, std::string_view bytes) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.file_size() == bytes.size() &&
        ReadBytes(entry.path()) == bytes) {
      return true;
    }
  }
  return false;
}

bool SomethingMovedAside(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > name.size() + 1 && file.compare(0, name.size() + 1, name + ".") == 0 &&
        file.find("-wal") == std::string::npos && file.find("-shm") == std::string::npos) {
      return true;
    }
  }
  return false;
}

// The file that the first byte picks: 0-2 the table files of JIBUN, ROAD and
// GROUP, 3-5 their script files, 6 the commit file (the connection's own
// database, which must be empty).
std::string PickedFile(std::uint8_t pick, bool& script) {
  const int kind = pick % 7;
  script = kind >= 3 && kind < 6;
  if (kind == 6) return "COMMIT.db";
  return std::string(StoreTables()[kind % 3].name) + (script ? ".sql" : ".bin");
}

void LoadOne(std::uint8_t pick, std::string_view bytes) {
  bool script = false;
  const std::string name = PickedFile(pick, script);

  ScratchFolder scratch;
  const fs::path folder = scratch.path() / "ROAD";
  fs::create_directories(folder);
  WriteBytes(folder / name, bytes);

  std::vector<std::string> loaded;
  {
    TDMF dm(folder);
    loaded = Contents(dm);
    if (script) {
      // The script is read, never changed: it stays or is moved aside whole.
      Require(SomeFileHolds(folder, bytes), "the script file is kept, whole");
    } else if (SomethingMovedAside(folder, name)) {
      Require(SomeFileHolds(folder, bytes), "a table file moved aside keeps its bytes");
    } else {
      Require(fs::exists(folder / name), "a table file in use stays in place");
    }
    if (!dm.SaveTables()) return;  // reported; nothing more is promised
  }
  {
    TDMF dm(folder);
    Require(Contents(dm) == loaded, "the saved table files load back the same rows");
  }
  // Without their table files, the tables come back from the script files.
  for (const TableDef& each : StoreTables()) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(folder / (std::string(each.name) + ".bin" + suffix), ec);
    }
  }
  {
    TDMF dm(folder);
    Require(Contents(dm) == loaded, "the saved script files load back the same rows");
  }
}

}  // namespace
}  // namespace kelvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kelvane::fuzz::LoadOne(data[0],
                         std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
