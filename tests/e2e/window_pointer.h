#pragma once
// The program's window under a virtual display, driven as a user would: page (CSS) points
// turned into screen points, the real pointer and keyboard through XTest, screenshots, the
// uri list a file manager's window offers when dragged, and a window manager.
#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/json.h"
#include "shell/gtk/web_window.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace e2e {

// What `offer_uris` hands a drop.
inline std::vector<std::string>& offered_uris() {
  static std::vector<std::string> uris;
  return uris;
}

// A "drag-data-get" handler for `uri_drag_source`.
inline void offer_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<char*> list;
  for (auto& uri : offered_uris()) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

// Read with Xlib, not through cairo: cairo reads a window into a shared-memory image that it
// keeps, with the window's whole drawing pool, until the window has drawn a few frames more,
// so a screenshot of a still window would hold memory the program would have given back.
inline void save_screen(GtkWidget* window, const std::filesystem::path& to) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
  // Through a pixmap, which XGetImage reads whole even where the window is off the screen.
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  const Pixmap copy = XCreatePixmap(display, xid, width, height, gdk_visual_get_depth(gdk_window_get_visual(gdk)));
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC gc = XCreateGC(display, copy, GCSubwindowMode, &values);
  XCopyArea(display, xid, copy, gc, 0, 0, width, height, 0, 0);
  XImage* image = XGetImage(display, copy, 0, 0, width, height, AllPlanes, ZPixmap);
  XFreeGC(display, gc);
  XFreePixmap(display, copy);
  if (!image) return;
  // Each channel to 8 bits, by the window's visual (a pixmap's image has no masks of its own).
  GdkVisual* visual = gdk_window_get_visual(gdk);
  guint32 masks[3];
  gdk_visual_get_red_pixel_details(visual, &masks[0], nullptr, nullptr);
  gdk_visual_get_green_pixel_details(visual, &masks[1], nullptr, nullptr);
  gdk_visual_get_blue_pixel_details(visual, &masks[2], nullptr, nullptr);
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return guchar(0);
    while (!(mask & 1)) mask >>= 1, pixel >>= 1;
    return guchar((pixel & mask) * 255 / mask);
  };
  GdkPixbuf* shot = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* rows = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      guchar* out = rows + y * stride + x * 3;
      for (int c = 0; c < 3; ++c) out[c] = channel(pixel, masks[c]);
    }
  XDestroyImage(image);
  std::filesystem::create_directories(to.parent_path());
  gdk_pixbuf_save(shot, to.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// The one driver of the program's window every window test uses: page (CSS) points on the
// screen, the real pointer and keyboard through XTest, and screenshots.
class WindowDriver {
 public:
  explicit WindowDriver(Display* x = nullptr, shell::gtk::WebWindow* window = nullptr) : x_(x), window_(window) {}

  void attach(shell::gtk::WebWindow* window) { window_ = window; }
  shell::gtk::WebWindow* window() const { return window_; }
  Display* display() const { return x_; }
  explicit operator bool() const { return x_ && window_; }

  ::Window xid() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_->native_window())) : nullptr;
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
  }

  // Where a point of the page, in CSS pixels of the web view, lies on the screen.
  std::optional<std::pair<int, int>> to_root(double css_x, double css_y) const {
    if (!xid()) return std::nullopt;
    int wx = 0, wy = 0, rx = 0, ry = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(window_->view()), GTK_WIDGET(window_->native_window()),
                                          int(css_x), int(css_y), &wx, &wy))
      return std::nullopt;
    ::Window child;
    XTranslateCoordinates(x_, xid(), DefaultRootWindow(x_), wx, wy, &rx, &ry, &child);
    return std::make_pair(rx, ry);
  }
  // The same for a point the page reported as {x, y}.
  std::optional<std::pair<int, int>> to_root(const shell::Json& at) const {
    if (!at.is_object() || !at.contains("x") || !at.contains("y")) return std::nullopt;
    return to_root(at["x"].get<double>(), at["y"].get<double>());
  }

  // The view's top-left corner in the window, and the window's on the screen.
  std::pair<int, int> view_origin() const {
    int cx = 0, cy = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(window_->view()), GTK_WIDGET(window_->native_window()), 0, 0, &cx,
                                     &cy);
    return {cx, cy};
  }
  std::pair<int, int> position() const {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(x_, xid(), DefaultRootWindow(x_), 0, 0, &rx, &ry, &child);
    return {rx, ry};
  }

  // The pointer: to a screen point, to a page point, by an offset; a button down or up.
  void move_root(int root_x, int root_y) {
    XTestFakeMotionEvent(x_, -1, root_x, root_y, CurrentTime);
    XFlush(x_);
  }
  bool move_to(double css_x, double css_y) {
    auto root = to_root(css_x, css_y);
    if (!root) return false;
    move_root(root->first, root->second);
    return true;
  }
  void move_by(int dx, int dy) {
    XTestFakeRelativeMotionEvent(x_, dx, dy, CurrentTime);
    XFlush(x_);
  }
  void button(bool down, unsigned long delay_ms = 0, unsigned int which = 1) {
    XTestFakeButtonEvent(x_, which, down ? True : False, delay_ms);
    XFlush(x_);
  }

  // A click (button 1, or 3 for the context menu) at a page point.
  bool click(double css_x, double css_y, unsigned int which = 1) {
    if (!move_to(css_x, css_y)) return false;
    button(true, 20, which);
    button(false, 20, which);
    return true;
  }
  bool click(const shell::Json& at, unsigned int which = 1) {
    auto root = to_root(at);
    if (!root) return false;
    move_root(root->first, root->second);
    button(true, 20, which);
    button(false, 20, which);
    return true;
  }

  // Presses and lets go a key, Control held when `control`, Shift when the key is a shifted
  // one, to the window that has the keyboard.
  void key(KeySym sym, bool control = false) {
    const KeyCode code = XKeysymToKeycode(x_, sym);
    const bool shift = XkbKeycodeToKeysym(x_, code, 0, 0) != sym && XkbKeycodeToKeysym(x_, code, 0, 1) == sym;
    const KeyCode ctrl = XKeysymToKeycode(x_, XK_Control_L), shift_key = XKeysymToKeycode(x_, XK_Shift_L);
    if (control) XTestFakeKeyEvent(x_, ctrl, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(x_, shift_key, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, True, 10);
    XTestFakeKeyEvent(x_, code, False, 10);
    if (shift) XTestFakeKeyEvent(x_, shift_key, False, CurrentTime);
    if (control) XTestFakeKeyEvent(x_, ctrl, False, 10);
    XFlush(x_);
  }
  // A key by its X name: "Down", "c", "Return", "question".
  void key(const char* name, bool control = false) { key(XStringToKeysym(name), control); }

  // The wheel turned `clicks` notches at a page point, down or up, Control held when asked.
  bool wheel(double css_x, double css_y, int clicks, bool down, bool control = false) {
    if (!move_to(css_x, css_y)) return false;
    const KeyCode ctrl = XKeysymToKeycode(x_, XK_Control_L);
    if (control) XTestFakeKeyEvent(x_, ctrl, True, 20);
    for (int i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(x_, down ? 5 : 4, True, 20);
      XTestFakeButtonEvent(x_, down ? 5 : 4, False, 20);
    }
    if (control) XTestFakeKeyEvent(x_, ctrl, False, 20);
    XFlush(x_);
    return true;
  }

  // The window as it is drawn, into screens/ in the current folder (the build folder's tests/).
  void screenshot(const std::string& name) const {
    if (window_) save_screen(GTK_WIDGET(window_->native_window()), std::filesystem::current_path() / "screens" / name);
  }

 private:
  Display* x_;
  shell::gtk::WebWindow* window_;
};

// A drag with the real pointer along a straight line of screen points, one point per tick:
// pressed at its first point; at its end let go, or held for the caller to let go.
class PointerPath {
 public:
  PointerPath() = default;
  PointerPath(std::pair<int, int> from, std::pair<int, int> to, int steps) {
    for (int i = 0; i <= steps; ++i)
      points_.emplace_back(from.first + (to.first - from.first) * i / steps,
                           from.second + (to.second - from.second) * i / steps);
  }

  // One point further; true once every point is walked (and the button let go, when asked).
  bool walk(WindowDriver& driver, bool release) {
    if (at_ < points_.size()) {
      driver.move_root(points_[at_].first, points_[at_].second);
      if (at_ == 0) driver.button(true);
      ++at_;
      return false;
    }
    if (release && !released_) {
      driver.button(false);
      released_ = true;
    }
    return true;
  }

  bool empty() const { return points_.empty(); }
  size_t size() const { return points_.size(); }
  size_t walked() const { return at_; }
  std::pair<int, int> end() const { return points_.back(); }
  // From the start again, pressed anew.
  void restart() { at_ = 0, released_ = false; }

 private:
  std::vector<std::pair<int, int>> points_;
  size_t at_ = 0;
  bool released_ = false;
};

// A point of the page on the screen, and a click there: the driver's, for tests that hold
// no driver of their own.
inline std::optional<std::pair<int, int>> page_to_root(Display* x, shell::gtk::WebWindow* window, double css_x,
                                                       double css_y) {
  return WindowDriver(x, window).to_root(css_x, css_y);
}
inline void click_page(Display* x, shell::gtk::WebWindow* window, double css_x, double css_y) {
  WindowDriver(x, window).click(css_x, css_y);
}

// The file chooser dialog this process shows, if any.
inline GtkFileChooser* visible_file_chooser() {
  GtkFileChooser* chooser = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      chooser = GTK_FILE_CHOOSER(it->data);
  g_list_free(windows);
  return chooser;
}

// Starts a window manager on the current display and waits until it manages the screen: its
// process, or 0 when it did not come up.
inline pid_t start_window_manager_process(Display* x) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1), dup2(null, 2);
    execlp("openbox", "openbox", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return 0;
  Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 200; ++i) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data) {
      XFree(data);
      if (count == 1) return pid;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    usleep(50 * 1000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}

// A window manager that goes with this process.
inline bool start_window_manager(Display* x) { return start_window_manager_process(x) != 0; }

// A window manager for as long as this lives: the tests after it in the same process (a
// repeated run, say) find the display as it was.
class WindowManager {
 public:
  explicit WindowManager(Display* x) : x_(x), pid_(start_window_manager_process(x)) {}
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Until the server has seen it go, a next manager would find the screen still taken.
    XSync(x_, False);
  }
  explicit operator bool() const { return pid_ > 0; }

 private:
  Display* x_;
  pid_t pid_;
};

}  // namespace e2e
