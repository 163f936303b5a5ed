#include "exchange/save_reply.h"

#include <exception>

#include "net/reply.h"

namespace kelvane {

bool SaveReplyAccepted(std::string_view body) {
  try {
    return Reply::Parse(body).Succeeded(ResultsCheck::Trimmed);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kelvane
