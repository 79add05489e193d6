#include "shell/services/path/path_ops.h"

#include <unistd.h>

namespace shell::services::path {
namespace {

std::vector<std::string_view> parts_of(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The final component, ignoring trailing separators; empty for "/" and "".
std::string_view last(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return {};
  auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::string normalize(std::string_view p) {
  if (p.empty()) return ".";
  bool absolute = p.front() == '/';
  bool trailing = p.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : parts_of(p)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!absolute) kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts) {
  std::string acc;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    acc = acc.empty() ? *it : *it + "/" + acc;
    if (it->front() == '/') break;
  }
  if (acc.empty() || acc.front() != '/') {
    char buf[4096];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    acc = acc.empty() ? cwd : cwd + "/" + acc;
  }
  std::string out = normalize(acc);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::optional<std::string> dirname(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p.empty() || p == "/") return std::nullopt;
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  while (slash > 0 && p[slash - 1] == '/') --slash;
  return slash == 0 ? std::string("/") : std::string(p.substr(0, slash));
}

std::optional<std::string> basename(std::string_view p) {
  auto name = last(p);
  if (name.empty() || name == "..") return std::nullopt;
  return std::string(name);
}

std::optional<std::string> extname(std::string_view p) {
  auto name = last(p);
  auto dot = name.rfind('.');
  if (name.empty() || name == ".." || dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

}  // namespace shell::services::path
