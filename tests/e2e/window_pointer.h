#pragma once
// The program's window under a virtual display, driven as a user would: page (CSS) points
// turned into screen points, clicks with the real pointer through XTest, screenshots, and the
// uri list a file manager's window offers when dragged.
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

#include "shell/gtk/web_window.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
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

inline void save_screen(GtkWidget* window, const std::filesystem::path& to) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (!shot) return;
  std::filesystem::create_directories(to.parent_path());
  gdk_pixbuf_save(shot, to.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// A point of the page, in CSS pixels of the web view, on the screen.
inline std::optional<std::pair<int, int>> page_to_root(Display* x, shell::gtk::WebWindow* window, double css_x,
                                                       double css_y) {
  int wx = 0, wy = 0, rx = 0, ry = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(window->view()), GTK_WIDGET(window->native_window()), int(css_x),
                                        int(css_y), &wx, &wy))
    return std::nullopt;
  ::Window child;
  ::Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->native_window())));
  XTranslateCoordinates(x, xid, DefaultRootWindow(x), wx, wy, &rx, &ry, &child);
  return std::make_pair(rx, ry);
}

// Moves the pointer to a page point and clicks there.
inline void click_page(Display* x, shell::gtk::WebWindow* window, double css_x, double css_y) {
  auto root = page_to_root(x, window, css_x, css_y);
  if (!root) return;
  XTestFakeMotionEvent(x, -1, root->first, root->second, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, 20);
  XTestFakeButtonEvent(x, 1, False, 20);
  XFlush(x);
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

// Starts a window manager on the current display and waits until it manages the screen;
// it goes with this process.
inline bool start_window_manager(Display* x) {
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
  if (pid < 0) return false;
  Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 200; ++i) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data) {
      XFree(data);
      if (count == 1) return true;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    usleep(50 * 1000);
  }
  return false;
}

}  // namespace e2e
