// Small helpers shared by the store tests: a store folder of its own, rows
// read back as texts, raw file bytes, and the log's entries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/store.h"
#include "support/temp_dir.h"

namespace kelvane::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of the statement, each field as text ("" for NULL).
inline Rows ReadRows(TDMF& store, const std::string& sql,
                     const std::vector<std::string>& params = {}) {
  Query query(store);
  Rows rows;
  if (!store.OpenQuery(query, sql, "test: ", params)) return rows;
  while (!query.Eof()) {
    std::vector<std::string> row;
    for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
    rows.push_back(row);
    query.Next();
  }
  return rows;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The lines of a CR LF text, without their line ends. A last line without
// CR LF is kept as it is, so a broken entry shows.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Names in the store folder that start with `prefix` (moved-aside files).
inline std::vector<std::string> FilesStartingWith(const std::filesystem::path& folder,
                                                  const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const { return temp_.path() / "Toran" / "ROAD"; }

  // Inserts a zone-table row with its PART, CODE and BIGO.
  static bool Insert(TDMF& store, const std::string& table, const std::string& part,
                     const std::string& code, const std::string& bigo) {
    Query query(store);
    return store.ExecQuery(query, "INSERT INTO " + table + " (PART, CODE, BIGO) VALUES (?, ?, ?)",
                           "Insert: ", {part, code, bigo});
  }

  TempDir temp_;
};

}  // namespace kelvane::test
