#include "shell/acl/glob.h"

#include <algorithm>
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

bool hidden(std::string_view component) { return !component.empty() && component[0] == '.'; }

// The pattern's components as a small automaton run over the path's components: the set
// of pattern positions reachable so far is carried forward one path component at a time,
// so the time is bounded by pattern length times path length whatever the "**" count.
bool match_parts(const std::vector<std::string_view>& p, const std::vector<std::string_view>& s, bool literal_dot) {
  const size_t n = p.size();
  std::vector<char> now(n + 1, 0), next(n + 1, 0);
  // Adds position i and every position a run of "**" lets it reach without consuming.
  auto close = [&](std::vector<char>& set, size_t i) {
    for (; i <= n && !set[i]; ++i) {
      set[i] = 1;
      if (i == n || p[i] != "**") break;
    }
  };
  close(now, 0);
  for (auto component : s) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if (!now[i]) continue;
      if (p[i] == "**") {
        // "**" takes whole components, but never a hidden one under the leading-dot rule.
        if (literal_dot && hidden(component)) continue;
        close(next, i);
        any = true;
      } else if (match_component(p[i], component, literal_dot)) {
        close(next, i + 1);
        any = true;
      }
    }
    if (!any) return false;
    now.swap(next);
  }
  return now[n];
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path, GlobOptions options) {
  return match_parts(split(pattern), split(path), options.require_literal_leading_dot);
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
