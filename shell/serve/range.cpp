#include "shell/serve/range.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace shell::serve {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only; saturates instead of wrapping, since a huge bound is still a valid bound.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = unsigned(c - '0');
    value = value > (max - digit) / 10 ? max : value * 10 + digit;
  }
  return value;
}

bool unit_is_bytes(std::string_view unit) {
  if (unit.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if ((unit[i] | 0x20) != "bytes"[i]) return false;
  }
  return true;
}

}  // namespace

RangeResult parse_range(std::string_view header, std::uint64_t size) {
  const RangeResult whole{};
  const auto eq = header.find('=');
  if (eq == std::string_view::npos || !unit_is_bytes(trim(header.substr(0, eq)))) return whole;

  std::string_view spec;
  int specs = 0;
  std::string_view set = header.substr(eq + 1);
  while (true) {
    const auto comma = set.find(',');
    const std::string_view part = trim(set.substr(0, comma));
    if (!part.empty()) {
      spec = part;
      ++specs;
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  // Several ranges would need a multipart answer; ignoring the header is allowed.
  if (specs != 1) return whole;

  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trim(spec.substr(0, dash)), last_text = trim(spec.substr(dash + 1));

  if (first_text.empty()) {
    const auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {RangeKind::unsatisfiable, {}};
    const std::uint64_t length = std::min(*suffix, size);
    return {RangeKind::satisfiable, {size - length, size - 1}};
  }
  const auto first = parse_number(first_text);
  if (!first) return whole;
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    const auto parsed = parse_number(last_text);
    if (!parsed || *parsed < *first) return whole;
    last = *parsed;
  }
  if (*first >= size) return {RangeKind::unsatisfiable, {}};
  return {RangeKind::satisfiable, {*first, std::min(last, size - 1)}};
}

FileOpen file_open_from_errno(int error) {
  return error == EACCES || error == EPERM ? FileOpen::forbidden : FileOpen::not_found;
}

LocalFileResponse decide_local_file(FileOpen open, std::uint64_t size, std::optional<std::string_view> range_header) {
  LocalFileResponse r;
  if (open == FileOpen::not_found) {
    r.status = 404;
    return r;
  }
  if (open == FileOpen::forbidden) {
    r.status = 403;
    return r;
  }
  r.headers.emplace_back("accept-ranges", "bytes");
  const RangeResult range = range_header ? parse_range(*range_header, size) : RangeResult{};
  switch (range.kind) {
    case RangeKind::unsatisfiable:
      r.status = 416;
      r.headers.emplace_back("content-range", "bytes */" + std::to_string(size));
      r.headers.emplace_back("content-length", "0");
      return r;
    case RangeKind::satisfiable:
      r.status = 206;
      r.offset = range.range.first;
      r.length = range.range.last - range.range.first + 1;
      r.headers.emplace_back("content-range", "bytes " + std::to_string(range.range.first) + "-" +
                                                  std::to_string(range.range.last) + "/" + std::to_string(size));
      break;
    case RangeKind::none:
      r.status = 200;
      r.length = size;
      break;
  }
  r.headers.emplace_back("content-length", std::to_string(r.length));
  return r;
}

}  // namespace shell::serve
