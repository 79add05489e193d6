#pragma once
// Per-user directories (XDG base directories). An unset, empty or relative XDG variable
// falls back to its default under $HOME, as the XDG base-directory rules say.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell::paths {

using std::filesystem::path;

std::optional<path> home_dir();
std::optional<path> data_dir();    // $XDG_DATA_HOME or ~/.local/share
std::optional<path> config_dir();  // $XDG_CONFIG_HOME or ~/.config
std::optional<path> cache_dir();   // $XDG_CACHE_HOME or ~/.cache
std::optional<path> state_dir();   // $XDG_STATE_HOME or ~/.local/state

// The application's own folders: the base folder joined with the identifier.
std::optional<path> app_data_dir(std::string_view identifier);
std::optional<path> app_config_dir(std::string_view identifier);
std::optional<path> app_cache_dir(std::string_view identifier);
std::optional<path> app_log_dir(std::string_view identifier);  // state dir / identifier / logs

// The place the kernel reaches for the absolute `path`: each symbolic link replaced by its
// target and each "." and ".." applied where the walk has got to, as the kernel walks it
// (so "docs/link/.." is the folder above the link's target, not "docs"). From the first
// part that does not exist, the rest is appended with "." and ".." folded as text. With
// `follow_last` false a link in the last place is kept, as rename and mkdir treat it.
// Checking this path and then using it means the place checked is the place used.
// Nullopt for a relative path or a loop of links.
std::optional<std::string> resolve_path(std::string_view path, bool follow_last = true);

// Opens a path that `resolve_path` gave, refusing a symbolic link anywhere in it (ELOOP):
// a link put in place after the check cannot lead the open elsewhere. Where the kernel
// lacks that check, only the last part is kept from being a link.
int open_resolved(const std::string& path, int flags);
// The same relative to the folder `dir` (or AT_FDCWD).
int open_resolved_at(int dir, const std::string& path, int flags);

}  // namespace shell::paths
