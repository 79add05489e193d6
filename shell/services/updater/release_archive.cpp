#include "shell/services/updater/release_archive.h"

#include <zlib.h>

#include <cstdint>
#include <optional>

#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

constexpr std::size_t kBlock = 512;

std::optional<std::uint64_t> octal(std::string_view field) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool any = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v >> 60) return std::nullopt;
    v = v * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return v;
}

std::string_view c_field(std::string_view header, std::size_t at, std::size_t len) {
  auto f = header.substr(at, len);
  auto nul = f.find('\0');
  return nul == std::string_view::npos ? f : f.substr(0, nul);
}

bool checksum_ok(std::string_view header) {
  auto stored = octal(header.substr(148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

bool zero_block(std::string_view block) { return block.find_first_not_of('\0') == std::string_view::npos; }

// Refuses names that could point outside the target folder.
void check_name(const std::string& name) {
  if (name.empty()) throw UpdateError("the release archive has a member without a name");
  if (name.front() == '/') throw UpdateError("the release archive has a member with an absolute path: " + name);
  std::size_t start = 0;
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    auto part = std::string_view(name).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") throw UpdateError("the release archive has a member outside its folder: " + name);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

struct PaxOverrides {
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
};

// The records of a pax extended header, "<length> <key>=<value>\n" each, the length
// counting the whole record. Only the name and the size matter here; a malformed record
// makes the archive damaged.
PaxOverrides parse_pax(std::string_view data) {
  PaxOverrides out;
  auto damaged = [] { return UpdateError("the release archive has a damaged extended header"); };
  while (!data.empty()) {
    std::size_t space = data.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 20) throw damaged();
    std::uint64_t length = 0;
    for (char c : data.substr(0, space)) {
      if (c < '0' || c > '9') throw damaged();
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length <= space + 1 || length > data.size() || data[length - 1] != '\n') throw damaged();
    std::string_view record = data.substr(space + 1, length - space - 2);
    data.remove_prefix(length);
    auto eq = record.find('=');
    if (eq == std::string_view::npos) throw damaged();
    auto key = record.substr(0, eq), value = record.substr(eq + 1);
    if (key == "path") {
      out.path = std::string(value);
    } else if (key == "size") {
      if (value.empty() || value.size() > 19) throw damaged();
      std::uint64_t v = 0;
      for (char c : value) {
        if (c < '0' || c > '9') throw damaged();
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
      }
      out.size = v;
    }
  }
  return out;
}

std::string_view without_dot_slash(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

}  // namespace

std::string gunzip(std::string_view compressed, std::size_t max_size) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw UpdateError("the release archive cannot be inflated");
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw UpdateError(rc == Z_BUF_ERROR ? "the release archive is truncated" : "the release archive is not a valid gzip file");
    }
    std::size_t produced = sizeof buf - z.avail_out;
    if (out.size() + produced > max_size) {
      inflateEnd(&z);
      throw UpdateError("the release archive unpacks to more than " + std::to_string(max_size) + " bytes");
    }
    out.append(buf, produced);
  }
  std::size_t rest = z.avail_in;
  inflateEnd(&z);
  if (rest != 0) throw UpdateError("the release archive has data after its end");
  return out;
}

std::string tar_single_member(std::string_view tar, std::string_view member) {
  std::optional<std::string> found;
  PaxOverrides pax;  // from an extended header, for the member that follows it
  std::size_t pos = 0;
  while (pos + kBlock <= tar.size()) {
    auto header = tar.substr(pos, kBlock);
    if (zero_block(header)) break;  // end of archive
    if (!checksum_ok(header)) throw UpdateError("the release archive has a damaged header");
    const char type = header[156];
    auto stored_size = octal(header.substr(124, 12));
    if (!stored_size) throw UpdateError("the release archive has a damaged header");
    pos += kBlock;

    // Extended headers (what "tar --format=pax" and many other tools write) carry records
    // about the next member, or about all of them; their own names mean nothing.
    if (type == 'x' || type == 'g') {
      if (*stored_size > tar.size() - pos) throw UpdateError("the release archive is truncated");
      auto records = parse_pax(tar.substr(pos, *stored_size));
      if (type == 'x') pax = std::move(records);
      pos += (*stored_size + kBlock - 1) / kBlock * kBlock;
      continue;
    }

    std::string name(c_field(header, 0, 100));
    // Only POSIX ustar headers have a name prefix; GNU headers keep other fields there.
    if (header.substr(257, 6) == std::string_view("ustar\0", 6)) {
      std::string prefix(c_field(header, 345, 155));
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    if (pax.path) name = *pax.path;
    const std::uint64_t size = pax.size.value_or(*stored_size);
    pax = {};
    check_name(name);
    if (size > tar.size() - pos) throw UpdateError("the release archive is truncated");
    if (type == '1' || type == '2')
      throw UpdateError("the release archive has a link, which is refused: " + name);
    // Packing a folder with "tar -C dir ." writes the folder itself first, as "./".
    std::string_view plain = without_dot_slash(name);
    if (type == '5' && (plain.empty() || plain == ".")) {
      pos += (size + kBlock - 1) / kBlock * kBlock;
      continue;
    }
    if (type != '0' && type != '\0')
      throw UpdateError("the release archive has a member that is not a plain file: " + name);
    if (plain != member) throw UpdateError("the release archive has an unexpected member: " + name);
    if (found) throw UpdateError("the release archive holds " + std::string(member) + " twice");

    found = std::string(tar.substr(pos, size));
    pos += (size + kBlock - 1) / kBlock * kBlock;
  }
  if (!found) throw UpdateError("the release archive does not hold " + std::string(member));
  return std::move(*found);
}

std::string extract_executable(std::string_view archive, std::string_view member, std::size_t max_size) {
  return tar_single_member(gunzip(archive, max_size), member);
}

}  // namespace shell::services::updater
