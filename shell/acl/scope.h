#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::acl {

// A file-system scope: glob patterns with their "$APPCONFIG"-style directory variables
// already replaced. Deny entries win over allow entries.
class FsScope {
 public:
  // Looks up a variable name without "$" ("APPCONFIG"); nullopt leaves the entry unusable.
  using DirLookup = std::function<std::optional<std::string>(std::string_view)>;

  FsScope() = default;
  FsScope(std::vector<std::string> allow, std::vector<std::string> deny);

  // Replaces each leading "$NAME" in the raw entries. An entry whose variable cannot be
  // resolved is dropped (it can match nothing).
  static FsScope resolve(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                         const DirLookup& lookup);

  // Null when the path may be used, else the refusal "forbidden path: " + path. Relative
  // paths are refused; "." and ".." components are folded before matching.
  std::optional<std::string> check(std::string_view path) const;
  bool allows(std::string_view path) const { return !check(path); }

  const std::vector<std::string>& allow() const { return allow_; }
  const std::vector<std::string>& deny() const { return deny_; }

 private:
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

// Folds "." and ".." components and repeated separators of an absolute path
// ("/a/./b/../c" -> "/a/c"); ".." at the root stays at the root.
std::string normalize_absolute(std::string_view path);

}  // namespace shell::acl
