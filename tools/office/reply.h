// A reply under construction: a JSON object for the small members, and row arrays that
// are written straight to text. A fetch can hold 200,000 detail rows; writing them as
// text instead of a JSON tree keeps it to a fraction of the time and memory.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::office {

using Json = nlohmann::ordered_json;

// Writes one JSON array of flat objects whose values are all texts.
class RowArrayWriter {
 public:
  RowArrayWriter() : text_("[") {}
  void Row(std::initializer_list<std::pair<std::string_view, std::string_view>> members);
  size_t rows() const { return rows_; }
  std::string Finish() &&;

 private:
  std::string text_;
  size_t rows_ = 0;
};

void AppendJsonString(std::string& out, std::string_view text);

struct Reply {
  Reply() = default;
  Reply(Json head_members) : head(std::move(head_members)) {}  // NOLINT: implicit on purpose

  Json head;
  // Members written after `head`'s, each a serialised JSON array.
  std::vector<std::pair<std::string, std::string>> arrays;

  void AddArray(std::string name, std::string serialised) {
    arrays.emplace_back(std::move(name), std::move(serialised));
  }
  std::string Dump() const;
};

}  // namespace kelvane::office
