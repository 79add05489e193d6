// The window gives its drawing pool back once it stays still, and draws as before after it:
// a real GTK window and web view on a private display, the screen read back from the server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/paint_memory.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether this process maps a shared-memory segment of the X server's (cairo's pools).
bool holds_drawing_pool() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/SYSV") != std::string::npos) return true;
  return false;
}

// The colour the screen shows at the middle of `window`, as 0xRRGGBB, read without cairo
// (which would take a pool of its own for it).
unsigned long colour_at_middle(GtkWidget* window) {
  GdkWindow* w = gtk_widget_get_window(window);
  int x = 0, y = 0;
  gdk_window_get_origin(w, &x, &y);
  x += gdk_window_get_width(w) / 2, y += gdk_window_get_height(w) / 2;
  Display* display = GDK_WINDOW_XDISPLAY(w);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

}  // namespace

TEST(PaintMemory, AStillWindowGivesItsPoolBackAndDrawsAfterwards) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("shell-paint-memory");

  shell::Context ctx;
  ctx.app_scheme = "painttest";
  ctx.config.identifier = "com.example.painttest";
  shell::WindowConfig config;
  config.label = "main";
  config.title = "paint";
  config.width = 1000;
  config.height = 700;
  config.url = "index.html";
  ctx.config.windows = {config};
  ctx.app_protocol = [](const shell::WebRequest&) {
    shell::WebResponse out;
    out.content_type = "text/html";
    out.body = "<!DOCTYPE html><html><body style='margin:0;background:rgb(255,0,0)'></body></html>";
    return out;
  };

  struct Step {
    const char* what;
    std::function<bool(GtkWidget*)> done;
  };
  std::vector<Step> steps;
  size_t at = 0;
  Clock::time_point started;
  shell::gtk::WebWindow* window = nullptr;
  steps = {
      {"the page is drawn", [](GtkWidget* top) { return colour_at_middle(top) == 0xff0000; }},
      {"the pool is given back once the window is still", [](GtkWidget*) { return !holds_drawing_pool(); }},
      {"a change of the page is drawn",
       [&](GtkWidget* top) {
         if (Clock::now() - started < std::chrono::milliseconds(100))
           window->eval("document.body.style.background = 'rgb(0,0,255)'");
         return colour_at_middle(top) == 0x0000ff;
       }},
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
        ADD_FAILURE() << "timed out waiting until " << steps[at].what;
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
