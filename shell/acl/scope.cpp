#include "shell/acl/scope.h"

#include "shell/acl/glob.h"

#include <cctype>

namespace shell::acl {
namespace {

std::optional<std::string> substitute(const std::string& entry, const FsScope::DirLookup& lookup) {
  if (entry.empty() || entry[0] != '$') return entry;
  size_t end = 1;
  while (end < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[end])) || entry[end] == '_')) ++end;
  auto dir = lookup ? lookup(std::string_view(entry).substr(1, end - 1)) : std::nullopt;
  if (!dir) return std::nullopt;
  // Strip a trailing "/" of the directory so "$HOME/*" does not become "//*".
  std::string base = *dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return glob_escape(base) + entry.substr(end);
}

}  // namespace

FsScope::FsScope(std::vector<std::string> allow, std::vector<std::string> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

FsScope FsScope::resolve(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                         const DirLookup& lookup) {
  std::vector<std::string> a, d;
  for (const auto& e : allow)
    if (auto s = substitute(e, lookup)) a.push_back(std::move(*s));
  for (const auto& e : deny)
    if (auto s = substitute(e, lookup)) d.push_back(std::move(*s));
  return FsScope(std::move(a), std::move(d));
}

std::string normalize_absolute(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> FsScope::check(std::string_view path) const {
  auto refuse = [&] { return std::optional<std::string>("forbidden path: " + std::string(path)); };
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return refuse();
  std::string normal = normalize_absolute(path);
  for (const auto& d : deny_)
    if (glob_match(d, normal)) return refuse();
  for (const auto& a : allow_)
    if (glob_match(a, normal)) return std::nullopt;
  return refuse();
}

}  // namespace shell::acl
