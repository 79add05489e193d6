#pragma once
// A window that only records what it is told: geometry and state, no toolkit.
#include <string>

#include "shell/core/window.h"

struct FakeWindow : shell::Window {
  std::string name = "main";
  shell::Size size{1400, 900};
  shell::Position pos{10, 20};
  bool maximized = false, fullscreen = false, visible = true, decorated = true;

  const std::string& label() const override { return name; }
  void eval(const std::string&) override {}
  shell::Size inner_size() const override { return size; }
  void set_inner_size(shell::Size s) override { size = s; }
  shell::Position outer_position() const override { return pos; }
  void set_outer_position(shell::Position p) override { pos = p; }
  bool is_maximized() const override { return maximized; }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  bool is_minimized() const override { return false; }
  void minimize() override {}
  bool is_fullscreen() const override { return fullscreen; }
  void set_fullscreen(bool on) override { fullscreen = on; }
  bool is_visible() const override { return visible; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  bool is_decorated() const override { return decorated; }
  void set_decorations(bool on) override { decorated = on; }
  void set_title(const std::string&) override {}
  void focus() override {}
  void close() override {}
  void start_dragging() override {}
  void start_resize_dragging(shell::ResizeEdge) override {}
  void* native_window() override { return nullptr; }
};
