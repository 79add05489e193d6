// The file-system scope's path check and the folding of "." and "..": a folded path is
// absolute, has no empty, "." or ".." component, and folds to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/acl/scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const shell::acl::FsScope scope = shell::acl::FsScope::resolve(
      {"$APPDATA", "$APPDATA/*", "**", "/**"}, {"/etc/**"}, [](std::string_view var) {
        return var == "APPDATA" ? std::optional<std::string>("/home/u/.local/share/app [x]") : std::nullopt;
      });
  (void)scope.check(input);
  if (input.empty() || input[0] != '/') return 0;
  std::string folded = shell::acl::normalize_absolute(input);
  if (folded.empty() || folded[0] != '/') std::abort();
  if (folded != "/" && (folded.back() == '/' || folded.find("//") != std::string::npos ||
                        folded.find("/./") != std::string::npos || folded.find("/../") != std::string::npos ||
                        folded.ends_with("/.") || folded.ends_with("/..")))
    std::abort();
  if (shell::acl::normalize_absolute(folded) != folded) std::abort();
  return 0;
}
