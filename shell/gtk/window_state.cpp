#include "shell/gtk/window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "shell/core/app.h"
#include "shell/core/dispatch.h"
#include "shell/core/paths.h"

namespace shell::gtk {

using namespace state_flags;

WindowStates read_window_states(const std::filesystem::path& file) {
  WindowStates states;
  std::ifstream in(file, std::ios::binary);
  if (!in) return states;
  std::stringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) return states;
  for (const auto& [label, v] : doc.items()) {
    if (!v.is_object()) continue;
    auto num = [&](const char* k) { return v.contains(k) && v[k].is_number_integer(); };
    auto flag = [&](const char* k, bool fallback) { return v.contains(k) && v[k].is_boolean() ? v[k].get<bool>() : fallback; };
    if (!num("width") || !num("height") || !num("x") || !num("y")) continue;
    WindowState s;
    s.width = v["width"].get<int>();
    s.height = v["height"].get<int>();
    s.x = v["x"].get<int>();
    s.y = v["y"].get<int>();
    s.maximized = flag("maximized", false);
    s.visible = flag("visible", true);
    s.decorated = flag("decorated", true);
    s.fullscreen = flag("fullscreen", false);
    states[label] = s;
  }
  return states;
}

bool write_window_states(const std::filesystem::path& file, const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, s] : states)
    doc[label] = {{"width", s.width}, {"height", s.height}, {"x", s.x},           {"y", s.y},
                  {"maximized", s.maximized}, {"visible", s.visible}, {"decorated", s.decorated},
                  {"fullscreen", s.fullscreen}};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string tmp = file.string() + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text = doc.dump(2);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

void restore_window_state(Window& window, const WindowState& state, unsigned flags) {
  if ((flags & kSize) && state.width > 0 && state.height > 0) window.set_inner_size({state.width, state.height});
  if (flags & kPosition) window.set_outer_position({state.x, state.y});
  if ((flags & kMaximized) && state.maximized) window.maximize();
  if ((flags & kFullscreen) && state.fullscreen) window.set_fullscreen(true);
  if (flags & kDecorations) window.set_decorations(state.decorated);
  if ((flags & kVisible) && !state.visible) {
    // The app shows a configured window after its services have seen it; hide it after that.
    dispatch([&window] { window.hide(); });
  }
}

WindowState capture_window_state(const Window& window, const std::optional<WindowState>& previous, unsigned flags) {
  WindowState s = previous.value_or(WindowState{});
  bool special = window.is_maximized() || window.is_fullscreen() || window.is_minimized();
  if ((flags & kSize) && (!special || !previous)) {
    Size size = window.inner_size();
    s.width = size.width;
    s.height = size.height;
  }
  if ((flags & kPosition) && (!special || !previous)) {
    Position pos = window.outer_position();
    s.x = pos.x;
    s.y = pos.y;
  }
  if (flags & kMaximized) s.maximized = window.is_maximized();
  if (flags & kFullscreen) s.fullscreen = window.is_fullscreen();
  if (flags & kVisible) s.visible = window.is_visible();
  if (flags & kDecorations) s.decorated = window.is_decorated();
  return s;
}

Service window_state_service(unsigned flags, std::string file_name) {
  struct Shared {
    std::filesystem::path file;
    WindowStates states;
    bool loaded = false;
  };
  auto shared = std::make_shared<Shared>();
  auto file_for = [shared, file_name](App& app) {
    if (!shared->loaded) {
      shared->loaded = true;
      if (auto dir = paths::app_config_dir(app.config().identifier)) {
        shared->file = *dir / file_name;
        shared->states = read_window_states(shared->file);
      }
    }
    return !shared->file.empty();
  };
  auto save = [shared, flags](Window& w) {
    std::optional<WindowState> previous;
    if (auto it = shared->states.find(w.label()); it != shared->states.end()) previous = it->second;
    shared->states[w.label()] = capture_window_state(w, previous, flags);
    write_window_states(shared->file, shared->states);
  };

  Service s;
  s.name = "window-state";
  s.on_window_created = [shared, flags, file_for](App& app, Window& w) {
    if (!file_for(app)) return;
    if (auto it = shared->states.find(w.label()); it != shared->states.end()) restore_window_state(w, it->second, flags);
  };
  s.on_window_close = [file_for, save](App& app, Window& w) {
    if (file_for(app)) save(w);
  };
  s.on_exit = [file_for, save](App& app) {
    if (!file_for(app)) return;
    for (Window* w : app.windows()) save(*w);
  };
  return s;
}

}  // namespace shell::gtk
