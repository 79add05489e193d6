#pragma once

#include <string>
#include <string_view>

namespace shell::acl {

struct GlobOptions {
  // A path component beginning with "." is matched only by a pattern component that
  // itself begins with "." (so "*" and "**" skip hidden files and folders).
  bool require_literal_leading_dot = true;
};

// Matches a whole "/"-separated path against a glob pattern: "?" one character, "*" any run
// inside one component, "[abc]"/"[a-z]"/"[!a]" one character of a class, "**" as a whole
// component zero or more components, "\" escapes the next character. Separators are
// only ever matched by a literal "/".
bool glob_match(std::string_view pattern, std::string_view path, GlobOptions options = {});

// Escapes every glob metacharacter so that text (a directory substituted into a pattern)
// matches only itself.
std::string glob_escape(std::string_view text);

}  // namespace shell::acl
