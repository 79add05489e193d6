// The glob matcher on a pattern and a path split at the first newline, under both
// leading-dot rules. Run with a short -timeout: slow inputs are faults too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/acl/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  if (nl == std::string_view::npos) return 0;
  auto pattern = input.substr(0, nl), path = input.substr(nl + 1);
  using shell::acl::glob_match;
  bool strict = glob_match(pattern, path, {.require_literal_leading_dot = true});
  bool loose = glob_match(pattern, path, {.require_literal_leading_dot = false});
  if (strict && !loose) std::abort();  // the leading-dot rule only ever takes matches away
  if (!glob_match(shell::acl::glob_escape(path), path)) {
    // An escaped text matches itself, unless the leading-dot rule or a separator-free
    // component rule keeps it from matching at all.
    if (glob_match(shell::acl::glob_escape(path), path, {.require_literal_leading_dot = false})) std::abort();
  }
  return 0;
}
