// What a fuzz target does when a reader breaks one of its promises: says which
// one and aborts, so that libFuzzer (or the corpus replay) stops on the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvane::fuzz {

inline void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
  std::abort();
}

}  // namespace kelvane::fuzz
