#include "shell/acl/glob.h"

#include <vector>

namespace shell::acl {
namespace {

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

// Matches one bracket class starting at p[i] == '['; on success sets `next` past ']'.
// A class that is never closed is not a class (is_class false): '[' is then literal.
bool match_class(std::string_view p, size_t i, char c, size_t& next, bool& is_class) {
  size_t j = i + 1;
  bool negate = j < p.size() && (p[j] == '!' || p[j] == '^');
  if (negate) ++j;
  auto take = [&](size_t& k) {  // one class character, "\x" standing for x
    if (p[k] == '\\' && k + 1 < p.size()) ++k;
    return p[k];
  };
  bool matched = false;
  for (bool first = true; j < p.size() && (first || p[j] != ']'); first = false, ++j) {
    char lo = take(j), hi = lo;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      j += 2;
      hi = take(j);
    }
    if (lo <= c && c <= hi) matched = true;
  }
  is_class = j < p.size();
  if (!is_class) return false;
  next = j + 1;
  return matched != negate;
}

// One pattern component against one path component (no separators in either).
bool match_component(std::string_view p, std::string_view s, bool literal_dot) {
  if (literal_dot && !s.empty() && s[0] == '.' && (p.empty() || p[0] != '.')) return false;
  size_t pi = 0, si = 0;
  size_t star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = ++pi;
        star_s = si;
        continue;
      }
      if (pc == '?') {
        ++pi, ++si;
        continue;
      }
      if (pc == '[') {
        size_t next = 0;
        bool is_class = false;
        bool ok = match_class(p, pi, s[si], next, is_class);
        if (is_class) {
          if (ok) {
            pi = next, ++si;
            continue;
          }
        } else if (s[si] == '[') {
          ++pi, ++si;
          continue;
        }
      } else {
        if (pc == '\\' && pi + 1 < p.size()) ++pi;
        if (p[pi] == s[si]) {
          ++pi, ++si;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool match_parts(const std::vector<std::string_view>& p, size_t pi, const std::vector<std::string_view>& s,
                 size_t si, bool literal_dot) {
  while (pi < p.size()) {
    if (p[pi] == "**") {
      // Collapse runs of "**" and try every number of skipped components.
      while (pi + 1 < p.size() && p[pi + 1] == "**") ++pi;
      if (pi + 1 == p.size()) {
        for (size_t k = si; k < s.size(); ++k)
          if (literal_dot && !s[k].empty() && s[k][0] == '.') return false;
        return true;
      }
      for (size_t k = si; k <= s.size(); ++k) {
        if (match_parts(p, pi + 1, s, k, literal_dot)) return true;
        if (k < s.size() && literal_dot && !s[k].empty() && s[k][0] == '.') return false;
      }
      return false;
    }
    if (si >= s.size() || !match_component(p[pi], s[si], literal_dot)) return false;
    ++pi, ++si;
  }
  return si == s.size();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path, GlobOptions options) {
  return match_parts(split(pattern), 0, split(path), 0, options.require_literal_leading_dot);
}

std::string glob_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace shell::acl
