// The memory benchmark's hands and scales (bench/road_memory.sh): drives the program's window
// as a user would, and reads its memory.
//   road_memory_driver X Y FILE...     drags FILEs from a window of this process (as a file
//                                      manager offers them) with the real pointer, drops them
//                                      at root point X,Y
//   road_memory_driver keys X Y N      clicks root point X,Y, then presses Ctrl+Down N times,
//                                      3 s apart
//   road_memory_driver resident PID... the resident memory of those processes together, in kB,
//                                      each page counted once however many of them map it
//                                      (page frame numbers: needs root)
//   road_memory_driver report MOMENT PID...
//                                      a line of the benchmark's log for those processes
//   road_memory_driver floor           the floor: a bare WebKitGTK window of the program's
//                                      size, title bar and web settings, loading an empty
//                                      page; prints "painted" once it has drawn, stays up
//   road_memory_driver shot FILE.png   the screen as it is drawn
//   road_memory_driver dropkey WINDOW X Y LIST:X,Y,W,H VIEW:X,Y,W,H FILE...
//                                      drops FILEs at X,Y as above and gives the keyboard to
//                                      the X window WINDOW, waits until the LIST box of the
//                                      screen no longer looks as it did before the drag (the
//                                      first row is shown), then, as a practised user would,
//                                      30 ms later presses Ctrl+Down (view the first file) and
//                                      times it from the key to the screen answering it (the
//                                      LIST or the VIEW box changing: the row marked viewed, the
//                                      viewer opening); four more Ctrl+Down follow 400 ms apart,
//                                      each timed the same way. Prints "listed MS" (from the
//                                      drop) and "key N MS" lines.
// A FILE argument @PATH stands for the paths listed in PATH, one a line.
// Exits 0 once the drop was taken (its data asked for) or the keys were sent.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "config/context.h"
#include "tests/e2e/drag_source.h"
#include "tests/bench/floor_window.h"
#include "tests/e2e/resident_memory.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace {

std::vector<std::string> uris;
bool taken = false;

void offer(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<char*> list;
  for (auto& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
  taken = true;
}

// Runs the main loop for `ms` milliseconds.
void pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A box of the screen, "X,Y,W,H" in root points.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

bool parse_box(const char* text, Box& box) {
  return std::sscanf(text, "%d,%d,%d,%d", &box.x, &box.y, &box.w, &box.h) == 4 && box.w > 0 && box.h > 0;
}

// The box's pixels as the screen holds them now.
std::vector<unsigned long> pixels(Display* x, const Box& box) {
  std::vector<unsigned long> out;
  XImage* image = XGetImage(x, DefaultRootWindow(x), box.x, box.y, box.w, box.h, AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(size_t(box.w) * box.h);
  for (int j = 0; j < box.h; ++j)
    for (int i = 0; i < box.w; ++i) out.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return out;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void ctrl_down(Display* x) {
  const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), down = XKeysymToKeycode(x, XK_Down);
  XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(x, down, True, CurrentTime);
  XTestFakeKeyEvent(x, down, False, CurrentTime);
  XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
  XFlush(x);
}

// Reported by the page in the frame after its first one.
void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::printf("painted\n");
  std::fflush(stdout);
}

// As the program's window: its size, hidden title, web settings and data folders.
int floor_window() {
  const shell::Context ctx = lunvar::generate_context();
  const shell::WindowConfig& config = ctx.config.windows.at(0);
  const std::string home = g_get_home_dir();
  auto [window, view] = bench::floor_window(config, home + "/.local/share/floor/webview", home + "/.cache/floor/webview");
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(
      "requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.painted.postMessage(0)));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  webkit_web_view_load_html(view, "<!DOCTYPE html><html><head></head><body></body></html>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "resident") {
    std::printf("%ld\n", e2e::unique_resident_kb(std::vector<std::string>(argv + 2, argv + argc)));
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "report") {
    std::printf("%s\n", e2e::memory_report_line(argv[2], std::vector<std::string>(argv + 3, argv + argc)).c_str());
    return 0;
  }
  gtk_init(&argc, &argv);
  if (argc >= 2 && std::string(argv[1]) == "floor") return floor_window();
  Display* x = gdk_x11_get_default_xdisplay();
  if (argc >= 5 && std::string(argv[1]) == "keys") {
    const int tx = std::atoi(argv[2]), ty = std::atoi(argv[3]), n = std::atoi(argv[4]);
    XTestFakeMotionEvent(x, -1, tx, ty, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, 20);
    XTestFakeButtonEvent(x, 1, False, 20);
    XFlush(x);
    pump(1000);
    for (int i = 0; i < n; ++i) {
      ctrl_down(x);
      pump(3000);
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "shot") {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    const bool saved = shot && gdk_pixbuf_save(shot, argv[2], "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return saved ? 0 : 1;
  }
  const bool timed = argc >= 2 && std::string(argv[1]) == "dropkey";
  Box list, view;
  if (timed && (argc < 8 || !parse_box(argv[5], list) || !parse_box(argv[6], view))) {
    std::fprintf(stderr, "usage: road_memory_driver dropkey WINDOW X Y LIST:X,Y,W,H VIEW:X,Y,W,H FILE...\n");
    return 2;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: road_memory_driver X Y FILE... | road_memory_driver keys X Y N\n");
    return 2;
  }
  const int first = timed ? 3 : 1;
  const int tx = std::atoi(argv[first]), ty = std::atoi(argv[first + 1]);
  std::vector<std::string> paths;
  for (int i = timed ? 7 : 3; i < argc; ++i) {
    if (argv[i][0] != '@') {
      paths.emplace_back(argv[i]);
      continue;
    }
    std::ifstream listed(argv[i] + 1);
    for (std::string line; std::getline(listed, line);)
      if (!line.empty()) paths.push_back(line);
  }
  for (const auto& path : paths) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      std::fprintf(stderr, "not an absolute path: %s\n", path.c_str());
      return 2;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  const std::vector<unsigned long> empty_list = timed ? pixels(x, list) : std::vector<unsigned long>();
  std::vector<unsigned long> overlay_look;
  // The source in the screen's bottom right corner, clear of the program's window.
  const int sx = WidthOfScreen(DefaultScreenOfDisplay(x)) - 120, sy = HeightOfScreen(DefaultScreenOfDisplay(x)) - 120;
  e2e::uri_drag_source(sx - 100, sy - 100, 200, G_CALLBACK(offer), nullptr);
  pump(1000);
  // A drag that finds no one listening is let go and made again.
  for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
    for (int i = 0; i <= 24; ++i) {
      XTestFakeMotionEvent(x, -1, sx + (tx - sx) * i / 24, sy + (ty - sy) * i / 24, CurrentTime);
      if (i == 0) XTestFakeButtonEvent(x, 1, True, CurrentTime);
      XFlush(x);
      pump(50);
    }
    // A little jiggle keeps the drag reporting motion over the window.
    for (int i = 0; i < 20; ++i) {
      XTestFakeMotionEvent(x, -1, tx + i % 2, ty, CurrentTime);
      XFlush(x);
      pump(50);
    }
    if (timed) overlay_look = pixels(x, list);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    if (timed) {
      // Told at once when the drop is taken, so the times count from the drop.
      for (int i = 0; i < 400 && !taken; ++i) pump(5);
      if (taken) break;
    }
    pump(2000);
  }
  if (!taken) std::fprintf(stderr, "the window never took the drop\n");
  if (!taken || !timed) return taken ? 0 : 1;
  const auto dropped = std::chrono::steady_clock::now();
  // The drag source took the keyboard when it was pressed; the user comes back to the program
  // (as its window manager gives it the keyboard, with no click into the page).
  XSetInputFocus(x, Window(std::strtoul(argv[2], nullptr, 0)), RevertToParent, CurrentTime);
  XFlush(x);
  // The drop overlay goes, then the rows come: the list box looks neither as it did before
  // the drag nor as it did with the overlay over it.
  double listed = -1;
  while (ms_since(dropped) < 600000) {
    const std::vector<unsigned long> now = pixels(x, list);
    if (now != empty_list && now != overlay_look) {
      listed = ms_since(dropped);
      break;
    }
    pump(2);
  }
  std::printf("listed %.0f\n", listed);
  if (listed < 0) return 1;
  // A check of the boxes: with ROAD_DRIVER_WATCH_MS=N, the LIST box is watched for N ms with
  // no key pressed, and each change is told (where in the box): a box that goes on changing
  // after the rows show would be taken for the screen answering a key.
  if (const char* watch = std::getenv("ROAD_DRIVER_WATCH_MS")) {
    std::vector<unsigned long> last = pixels(x, list);
    const auto from = std::chrono::steady_clock::now();
    while (ms_since(from) < std::atoi(watch)) {
      std::vector<unsigned long> now = pixels(x, list);
      if (now != last) {
        int x0 = list.w, x1 = -1, y0 = list.h, y1 = -1;
        for (int j = 0; j < list.h; ++j)
          for (int i = 0; i < list.w; ++i)
            if (now[size_t(j) * list.w + i] != last[size_t(j) * list.w + i]) {
              x0 = std::min(x0, i), x1 = std::max(x1, i), y0 = std::min(y0, j), y1 = std::max(y1, j);
            }
        std::fprintf(stderr, "list changed %.0f ms after listed: x %d-%d, y %d-%d of the box\n", ms_since(from), x0, x1, y0, y1);
      }
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  pump(30);
  for (int n = 1; n <= 5; ++n) {
    // Read before the key, so the time runs from the key itself.
    std::vector<std::vector<unsigned long>> before{pixels(x, list), pixels(x, view)};
    const auto pressed = std::chrono::steady_clock::now();
    ctrl_down(x);
    double shown = -1;
    while (ms_since(pressed) < 30000 && shown < 0) {
      if (pixels(x, list) != before[0] || pixels(x, view) != before[1]) shown = ms_since(pressed);
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("key %d %.0f\n", n, shown);
    std::fflush(stdout);
    pump(400);
  }
  return 0;
}
