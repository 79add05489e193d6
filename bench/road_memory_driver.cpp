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
// Exits 0 once the drop was taken (its data asked for) or the keys were sent.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/e2e/drag_source.h"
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

void ctrl_down(Display* x) {
  const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), down = XKeysymToKeycode(x, XK_Down);
  XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(x, down, True, CurrentTime);
  XTestFakeKeyEvent(x, down, False, CurrentTime);
  XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
  XFlush(x);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "resident") {
    std::printf("%ld\n", e2e::unique_resident_kb(std::vector<std::string>(argv + 2, argv + argc)));
    return 0;
  }
  gtk_init(&argc, &argv);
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
  if (argc < 4) {
    std::fprintf(stderr, "usage: road_memory_driver X Y FILE... | road_memory_driver keys X Y N\n");
    return 2;
  }
  const int tx = std::atoi(argv[1]), ty = std::atoi(argv[2]);
  for (int i = 3; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (!uri) {
      std::fprintf(stderr, "not an absolute path: %s\n", argv[i]);
      return 2;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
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
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    pump(2000);
  }
  if (!taken) std::fprintf(stderr, "the window never took the drop\n");
  return taken ? 0 : 1;
}
