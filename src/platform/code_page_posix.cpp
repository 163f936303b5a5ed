#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "platform/code_page.h"

namespace kelvane {
namespace {

// Opening a converter loads a gconv module, far slower than converting one
// short value, and the store converts on every stored field: keep one of each
// direction per thread.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { ::iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::size_t Run(std::string_view in, std::string& out, SkipRefused skip) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    out.reserve(in.size() * 3 / 2 + 8);
    std::size_t replaced = 0;
    char buffer[4096];
    auto* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
      char* dst = buffer;
      std::size_t room = sizeof buffer;
      std::size_t rc = ::iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ: a character the target lacks or bytes the source cannot hold;
      // EINVAL: an incomplete sequence at the end.
      std::size_t drop = skip(std::string_view(src, left));
      src += drop;
      left -= drop;
      out.push_back('?');
      ++replaced;
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return replaced;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::size_t ConvertCodePage(CodePageDirection direction, std::string_view in, std::string& out,
                            SkipRefused skip) {
  if (direction == CodePageDirection::kUtf8ToCp949) {
    thread_local Converter to_cp949("CP949", "UTF-8");
    return to_cp949.Run(in, out, skip);
  }
  thread_local Converter from_cp949("UTF-8", "CP949");
  return from_cp949.Run(in, out, skip);
}

}  // namespace kelvane
