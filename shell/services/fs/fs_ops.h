#pragma once
// The file-system service's operations on plain paths. Every failure is a text naming
// the operation, the path and the system error ("... (os error 2)").
//
// Each path is one `paths::resolve_path` gave and the scope checked. An operation acts on
// that very place: it opens the folders on the way without following a symbolic link
// (one found there now was put in after the check: ELOOP) and acts relative to them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell::services::fs {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;  // when value is empty
  explicit operator bool() const { return value.has_value(); }
};
struct Unit {};

struct FileInfo {
  std::uint64_t size = 0;
  bool is_file = false, is_directory = false;
  std::optional<std::int64_t> mtime_ms;
};

struct DirEntry {
  std::string name;
  bool is_directory = false, is_file = false, is_symlink = false;
};

bool exists(const std::string& path);

// Moves `from` to `to` and never replaces anything at `to`: fails when `to` exists,
// unless both name the same file (a case-only rename on a case-insensitive disk goes
// through a temporary name in the same folder).
Result<Unit> rename_no_replace(const std::string& from, const std::string& to);

Result<Unit> make_dir(const std::string& path, bool recursive);

// Writes to a temporary file beside `path` and renames it into place, so a failed or
// interrupted write never leaves a truncated file under the final name. An existing
// file keeps its permission bits; a link in its place is refused.
Result<Unit> write_file_atomic(const std::string& path, std::string_view bytes);

// A regular file only: a folder, a pipe or a device is refused.
Result<std::string> read_file(const std::string& path);
Result<FileInfo> stat_path(const std::string& path);

// The entries of a folder (without "." and ".."), in the order the system gives them.
Result<std::vector<DirEntry>> list_dir(const std::string& path);

}  // namespace shell::services::fs
