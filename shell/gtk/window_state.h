#pragma once
// The window-state service: each window's geometry and state are saved to a file in the
// app's configuration directory when it closes, and restored before it is first shown.
// Which properties take part is a set of flags.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "shell/core/service.h"
#include "shell/core/window.h"

namespace shell::gtk {

namespace state_flags {
inline constexpr unsigned kSize = 1, kPosition = 2, kMaximized = 4, kVisible = 8, kDecorations = 16,
                          kFullscreen = 32, kAll = 63;
}

struct WindowState {
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState>;

// Missing, unreadable or malformed files give no states; malformed entries are skipped.
WindowStates read_window_states(const std::filesystem::path& file);
// Written to a temporary file beside it and renamed over it, so a crash never leaves a
// half-written file. False on failure.
bool write_window_states(const std::filesystem::path& file, const WindowStates& states);

// Applies the flagged properties of `state` to a window that is not shown yet.
void restore_window_state(Window& window, const WindowState& state, unsigned flags);
// The window's current state; size and position are kept from `previous` while the
// window is maximised or full-screen, so the normal geometry survives.
WindowState capture_window_state(const Window& window, const std::optional<WindowState>& previous, unsigned flags);

Service window_state_service(unsigned flags = state_flags::kAll, std::string file_name = ".window-state.json");

}  // namespace shell::gtk
