// Reading a server's reply: a JSON object whose members `results` and
// `records` tell success, with the rows in arrays of objects. The body is
// decoded from UTF-8 and passed through the Korean code page first, so
// characters that it lacks (and invalid bytes) read as "?".
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/reply_text.h"

namespace simdjson::dom {
class element;
}

namespace kelvane {

// The reply cannot be read: not JSON, not an object, a member missing or of
// the wrong kind, a row that lacks a member.
class ReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The three ways the callers compare `results` (with `records` > 0 always).
enum class ResultsCheck {
  Trimmed,      // trimmed text equals "1" (most callers)
  AsReceived,   // text as received equals "1" (the auto-registration)
  WholeNumber,  // a whole number greater than 0 (the base DB fetch)
};

class Reply;

// One element of an array member. A member's text is the JSON string itself,
// a number in its shortest written form (1 gives "1", 2.5 gives "2.5"),
// "true"/"false", or empty for null.
class ReplyRow {
 public:
  bool Has(std::string_view name) const;
  // Throws ReplyError when the row lacks the member or it is an object or array.
  std::string Text(std::string_view name) const;
  // The same without a copy; valid as long as the Reply.
  std::string_view View(std::string_view name) const;

 private:
  friend class ReplyRows;
  ReplyRow(const Reply* reply, const simdjson::dom::element* element, std::size_t index)
      : reply_(reply), element_(element), index_(index) {}
  const Reply* reply_;
  const simdjson::dom::element* element_;  // the row's parsed object
  std::size_t index_;
};

// An array member, walked by its own length.
class ReplyRows {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Throws ReplyError when the element is not an object.
  ReplyRow operator[](std::size_t index) const;

 private:
  friend class Reply;
  ReplyRows(const Reply* reply, const simdjson::dom::element* elements, std::size_t size)
      : reply_(reply), elements_(elements), size_(size) {}
  const Reply* reply_;
  const simdjson::dom::element* elements_;  // the list's elements, in order
  std::size_t size_;
};

class Reply {
 public:
  // Decodes and parses a reply body. Throws ReplyError when it is not JSON, its
  // top level is not an object, or it lacks `results` or `records`.
  static Reply Parse(std::string_view body);
  // The same for a body the reply may keep: it is decoded and parsed where it
  // lies, without a copy, when its capacity leaves kParsePadding bytes free
  // after its text (a reader that knows the length ahead reserves them).
  static Reply ParseOwned(std::string body);
  static constexpr std::size_t kParsePadding = 64;

  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  ~Reply();

  // The whole reply after decoding.
  std::string_view DecodedText() const;

  bool Has(std::string_view name) const;
  // Throws ReplyError when the member is missing or is an object or array.
  std::string Text(std::string_view name) const;
  std::string_view View(std::string_view name) const;
  // TextToInt of the member's text; a number outside the 32-bit range is a ReplyError.
  std::int64_t Int(std::string_view name) const;
  // Throws ReplyError when the member is missing or not an array.
  ReplyRows Rows(std::string_view name) const;

  // The success test: `results` by the given check and `records` > 0.
  bool Succeeded(ResultsCheck check = ResultsCheck::Trimmed) const;

  struct Impl;

 private:
  friend class ReplyRow;
  friend class ReplyRows;
  explicit Reply(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane
