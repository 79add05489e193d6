// The window gives its drawing pool back once it stays still, and draws as before after it:
// a real GTK window and web view on a private display, the screen read back from the server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/paint_memory.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/colour_page_window.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

using Clock = std::chrono::steady_clock;

// The sizes in KB of the shared-memory segments of the X server's this process maps (cairo's
// pools).
std::vector<unsigned long> drawing_pools_kb() {
  std::vector<unsigned long> kb;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    if (line.find("/SYSV") != std::string::npos && std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2)
      kb.push_back((to - from) / 1024);
  }
  return kb;
}

bool holds_drawing_pool() { return !drawing_pools_kb().empty(); }

// A pool the window's frames were drawn in: a 1400x900 frame takes a block of 8 MB in one of
// 64 MB. What the toolkit keeps for good after a dialog fits in one of 512 KB.
bool holds_frame_pool() {
  for (unsigned long kb : drawing_pools_kb())
    if (kb > 1024) return true;
  return false;
}

// The colour the screen shows in `window` at the fraction (fx, fy) of its size, as 0xRRGGBB,
// read without cairo (which would take a pool of its own for it).
unsigned long colour_at(GtkWidget* window, double fx, double fy) {
  GdkWindow* w = gtk_widget_get_window(window);
  int x = 0, y = 0;
  gdk_window_get_origin(w, &x, &y);
  x += int(gdk_window_get_width(w) * fx), y += int(gdk_window_get_height(w) * fy);
  Display* display = GDK_WINDOW_XDISPLAY(w);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

unsigned long colour_at_middle(GtkWidget* window) { return colour_at(window, 0.5, 0.5); }

// The toolkit's own chooser dialog that a file chooser shows, once it is mapped.
GtkWidget* shown_chooser_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data))) found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

}  // namespace

TEST(PaintMemory, AStillWindowGivesItsPoolBackAndDrawsAfterwards) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("shell-paint-memory");
  setenv("GTK_USE_PORTAL", "0", 1);  // the toolkit's own chooser, in this process

  // The program's size, more than the chooser's.
  shell::Context ctx = colour_page_window("painttest", "rgb(255,0,0)", "");

  struct Step {
    const char* what;
    std::function<bool(GtkWidget*)> done;
  };
  std::vector<Step> steps;
  size_t at = 0;
  Clock::time_point started;
  shell::gtk::WebWindow* window = nullptr;
  GtkFileChooserNative* chooser = nullptr;
  // Paints the page `background` in the step's first 100 ms; true once the window's middle shows it.
  const auto painted = [&](GtkWidget* top, const char* background, unsigned long rgb) {
    if (Clock::now() - started < std::chrono::milliseconds(100))
      window->eval(std::string("document.body.style.background = '") + background + "'");
    return colour_at_middle(top) == rgb;
  };
  steps = {
      {"the page is drawn", [](GtkWidget* top) { return colour_at_middle(top) == 0xff0000; }},
      {"the pool is given back once the window is still", [](GtkWidget*) { return !holds_drawing_pool(); }},
      {"a change of the page is drawn", [&](GtkWidget* top) { return painted(top, "rgb(0,0,255)", 0x0000ff); }},
      {"the pool is given back again", [](GtkWidget*) { return !holds_drawing_pool(); }},
      // A frame right after the pool went draws as well.
      {"a change right after is drawn",
       [&](GtkWidget* top) {
         if (Clock::now() - started < std::chrono::milliseconds(100)) {
           shell::gtk::give_back_paint_memory();
           window->eval("document.body.style.background = 'rgb(0,255,0)'");
         }
         return colour_at_middle(top) == 0x00ff00;
       }},
      // A file chooser opens over the window as the user's click is drawn, and the page draws
      // while it is up; the toolkit keeps the chooser's shadow corners for good.
      {"a chooser opens just after a change is drawn",
       [&](GtkWidget* top) {
         if (!painted(top, "rgb(255,255,0)", 0xffff00)) return false;
         chooser = gtk_file_chooser_native_new("Select Folder", GTK_WINDOW(top), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                               "_Select", "_Cancel");
         gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
         gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
         gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
         return true;
       }},
      {"the page draws while the chooser is up",
       [&](GtkWidget* top) {
         if (!shown_chooser_dialog()) return false;
         window->eval("document.body.style.background = 'rgb(0,255,255)'");
         // Beside the chooser, which comes up at the screen's corner (there is no window manager).
         return colour_at(top, 0.98, 0.98) == 0x00ffff;
       }},
      {"the chooser is cancelled once it has drawn a while",
       [&, ticks = 0](GtkWidget*) mutable {
         GtkWidget* dialog = shown_chooser_dialog();
         if (!dialog || ++ticks < 10) return false;
         gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
         g_object_unref(chooser);
         chooser = nullptr;
         return true;
       }},
      {"the chooser is gone", [](GtkWidget*) { return !shown_chooser_dialog(); }},
      {"a change after the chooser is drawn", [&](GtkWidget* top) { return painted(top, "rgb(255,0,255)", 0xff00ff); }},
      {"the window's pool is given back once still, after the chooser", [](GtkWidget*) { return !holds_frame_pool(); }},
      {"a change after that is drawn", [&](GtkWidget* top) { return painted(top, "rgb(0,0,0)", 0x000000); }},
  };

  shell::Builder builder;
  builder.setup([&](shell::App& app) {
    window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    ASSERT_TRUE(window);
    static std::function<bool()> poll;
    started = Clock::now();
    poll = [&]() -> bool {
      GtkWidget* top = GTK_WIDGET(window->native_window());
      if (!gtk_widget_get_mapped(top)) return true;
      if (steps[at].done(top)) {
        started = Clock::now();
        if (++at == steps.size()) {
          app.exit();
          return false;
        }
      } else if (Clock::now() - started > std::chrono::seconds(20)) {
        std::string pools;
        for (unsigned long kb : drawing_pools_kb()) pools += " " + std::to_string(kb) + " KB";
        ADD_FAILURE() << "timed out waiting until " << steps[at].what << "; pools:" << pools;
        app.exit();
        return false;
      }
      return true;
    };
    g_timeout_add(50, [](gpointer) -> gboolean { return poll() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }, nullptr);
  });
  auto app = std::move(builder).build(std::move(ctx));
  auto error = shell::gtk::run(*app);
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(at, steps.size());
}
