/*
 * Reduces a save reply to one verdict, turning standard exceptions into false.
 */
#include "exchange/save_reply.h"

#include <exception>

#include "net/reply.h"

namespace kelvane {

bool SaveReplyAccepted(std::string_view body, std::string* unreadable) {
  try {
    return Reply::Parse(body).Succeeded(ResultsCheck::Trimmed);
  } catch (const std::exception& error) {
    // A readable refusal never gets here, so the caller's string keeps its earlier content.
    if (unreadable != nullptr) *unreadable = error.what();
    return false;
  }
}

}  // namespace kelvane
