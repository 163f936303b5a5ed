// A large reply read where it was received, without a tree of it in memory:
// the body is decoded in place and indexed once, then walked as a stream
// (simdjson's on-demand parser). The values handed out point into the body,
// so a reply of 24 MB costs the body and its index, not a copy of every row.
//
// It reads exactly what Reply reads: the same texts for the same members, the
// same rows refused for the same reasons, and a body that Reply refuses as a
// whole is refused here too, by Check(), before a single row is handed out.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/reply.h"

namespace kelvane {

class ReplyStream {
 public:
  // The members of the top-level object that Check() reports, each by the
  // first member of its name.
  struct Member {
    bool present = false;
    bool is_list = false;
    std::string text;  // the text of a member that is a text (Reply::View)
    bool is_text = false;
  };

  // One row of a list as it is walked. The texts stay valid as long as the
  // stream.
  class Row {
   public:
    // Throws ReplyError as ReplyRow::View does: the row is not an object, it
    // lacks the member, or the member is an object or a list.
    std::string_view View(std::string_view name) const;
    // The row's place in its list, from 0.
    std::size_t index() const { return index_; }

   private:
    friend class ReplyStream;
    enum class State { kMissing, kText, kNotText };
    struct Field {
      State state = State::kMissing;
      std::string_view text;
    };
    std::size_t index_ = 0;
    bool is_object_ = false;
    std::span<const std::string_view> names_;
    std::vector<Field> fields_;
  };

  // Takes the body; its capacity should leave Reply::kParsePadding bytes after
  // its text (then nothing is copied). Throws ReplyError when it cannot even
  // be indexed.
  explicit ReplyStream(std::string body);
  ~ReplyStream();
  ReplyStream(const ReplyStream&) = delete;
  ReplyStream& operator=(const ReplyStream&) = delete;

  // Walks the whole document once and checks every value in it, as a full
  // parse would; then reports the named top-level members. Throws ReplyError
  // when the body is not JSON, not an object, or lacks `results` or
  // `records` (Reply::Parse).
  std::vector<Member> Check(std::span<const std::string_view> names);

  // Walks the elements of the top-level list `list` (Check() has seen it is a
  // list), reading the named members of each, and hands each row to `take`.
  void WalkList(std::string_view list, std::span<const std::string_view> names,
                const std::function<void(const Row&)>& take);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane
