#pragma once
// A window as the services see it. The platform layer implements it; everything is
// called on the main thread.
#include <string>

#include "shell/core/json.h"

namespace shell {

enum class ResizeEdge { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

struct Size {
  int width = 0, height = 0;
};
struct Position {
  int x = 0, y = 0;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // Runs script in the window's page (top frame).
  virtual void eval(const std::string& script) = 0;
  // Delivers a host event to the page: window.__WEFT__.__emit(event, payload).
  void emit(const std::string& event, const Json& payload);

  // Geometry in logical pixels: inner size is the content area, position the frame's.
  virtual Size inner_size() const = 0;
  virtual void set_inner_size(Size size) = 0;
  virtual Position outer_position() const = 0;
  virtual void set_outer_position(Position pos) = 0;

  virtual bool is_maximized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_minimized() const = 0;
  virtual void minimize() = 0;
  virtual bool is_fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_visible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_decorated() const = 0;
  virtual void set_decorations(bool on) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void focus() = 0;
  // Asks the window to close, as the close button does (close hooks run).
  virtual void close() = 0;

  // Starts a move or resize drag with the pointer button currently held.
  virtual void start_dragging() = 0;
  virtual void start_resize_dragging(ResizeEdge edge) = 0;

  // The toolkit's window object (GtkWindow*), for services that need it (dialog parents).
  virtual void* native_window() = 0;
};

// Builds the script that delivers one event to the page.
std::string emit_script(const std::string& event, const Json& payload);

}  // namespace shell
