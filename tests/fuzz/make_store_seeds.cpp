// Writes the seeds of the store fuzzer: the files of a small store, made by
// the store itself. Each seed is the file's bytes after one byte that tells
// the fuzzer which file it is (0-2 the table files of JIBUN, ROAD, GROUP, 3-5
// their script files, 6 the commit file).
//
// Usage: fuzz_make_store_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/query.h"
#include "store/store.h"
#include "store/tables.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path folder = fs::temp_directory_path() / "kelvane-store-seeds" / "ROAD";
  fs::remove_all(folder.parent_path());
  fs::create_directories(out);
  {
    kelvane::TDMF dm(folder);
    kelvane::Query query(dm);
    using Params = std::vector<std::string>;
    const char* zone =
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES (?,?,?,?,?,?,?)";
    const char* detail = "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?,?,?,?,?)";
    const char* road =
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES (?,?,?,?,?,?,?)";
    const char* group = "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?,?,?)";
    bool ok =
        dm.ExecQuery(query, zone, "seed: ",
                     Params{"JUSO", "A0001", "서울특별시 중구 신당동", "서울특별시", "중구",
                            "신당동", ""}) &&
        dm.ExecQuery(query, detail, "seed: ", Params{"JUA0001", "0001", "남산타운", "844", "1"}) &&
        dm.ExecQuery(query, detail, "seed: ", Params{"JUA0001", "0002", "현대", "840", "0"}) &&
        dm.ExecQuery(query, road, "seed: ",
                     Params{"ROA0001", "0001", "역삼타워", "역삼동", "테헤란로", "1", "152"}) &&
        dm.ExecQuery(query, group, "seed: ", Params{"JUSO", "1", "아파트"}) &&
        dm.ExecQuery(query, group, "seed: ", Params{"ROAD", "2", "모텔/호텔"});
    if (!ok || !dm.SaveTables()) {
      std::fprintf(stderr, "the seed store could not be made\n");
      return 1;
    }
  }
  const auto& tables = kelvane::StoreTables();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    for (int script = 0; script < 2; ++script) {
      const std::string name = std::string(tables[i].name) + (script ? ".sql" : ".bin");
      std::ifstream in(folder / name, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream seed(out / (std::to_string(i + 3 * script) + "-store-" + name),
                         std::ios::binary);
      seed.put(static_cast<char>(i + 3 * script));
      seed.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  // The commit file: the empty database that the store keeps beside its tables.
  if (fs::exists(folder / "COMMIT.db")) {
    std::ifstream in(folder / "COMMIT.db", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream seed(out / "6-store-COMMIT.db", std::ios::binary);
    seed.put(6);
    seed.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::remove_all(folder.parent_path());
  return 0;
}
