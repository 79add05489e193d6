#pragma once
// A window that only records what it is told: geometry, state and the scripts it is given,
// no toolkit.
#include <optional>
#include <string>
#include <vector>

#include "shell/core/window.h"

struct FakeWindow : shell::Window {
  std::string name = "main";
  shell::Size size{1400, 900};
  shell::Position pos{10, 20};
  bool maximized = false, minimized = false, fullscreen = false, visible = true, decorated = true;
  bool closed = false, dragging = false;
  std::optional<shell::ResizeEdge> resize;
  std::vector<std::string> scripts;  // main thread only

  const std::string& label() const override { return name; }
  void eval(const std::string& script) override { scripts.push_back(script); }
  shell::Size inner_size() const override { return size; }
  void set_inner_size(shell::Size s) override { size = s; }
  shell::Position outer_position() const override { return pos; }
  void set_outer_position(shell::Position p) override { pos = p; }
  bool is_maximized() const override { return maximized; }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  bool is_minimized() const override { return minimized; }
  void minimize() override { minimized = true; }
  bool is_fullscreen() const override { return fullscreen; }
  void set_fullscreen(bool on) override { fullscreen = on; }
  bool is_visible() const override { return visible; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  bool is_decorated() const override { return decorated; }
  void set_decorations(bool on) override { decorated = on; }
  void set_title(const std::string&) override {}
  void focus() override {}
  void close() override { closed = true; }
  void start_dragging() override { dragging = true; }
  void start_resize_dragging(shell::ResizeEdge edge) override { resize = edge; }
  void* native_window() override { return nullptr; }
};
