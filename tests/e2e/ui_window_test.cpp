// The built interface in the program's own window under a virtual display: the program's
// services, commands, start-up hook and embedded interface, assembled as the program
// assembles them, plus one command through which a probe script reports what the page shows.
// The pointer is driven through the X test extension; without a window manager the
// window's maximise and minimise requests are seen as the messages GTK sends to the root.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"

// Last: Xlib's macros (None, Bool, Status...) clash with the headers above.
#include "tests/e2e/window_pointer.h"
#include "tests/e2e/window_steps.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using shell::Json;

// Reports what the page shows once the title bar is there; rerun until the mirror is in place.
constexpr const char* kProbe = R"JS(
(() => {
  const bar = document.querySelector('[data-title-bar]');
  if (!bar || !window.__WEFT__) return;
  const last = document.head.lastElementChild;
  const mirrors = document.querySelectorAll('style[data-webkit-paint-mirror]');
  const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height }; };
  const buttons = {};
  for (const b of bar.querySelectorAll('button')) buttons[b.getAttribute('aria-label')] = box(b);
  window.__WEFT__.invoke('ui_probe_report', {
    title: document.title,
    routeShown: (bar.nextElementSibling?.childElementCount ?? 0) > 0,
    bar: box(bar),
    barText: bar.textContent,
    buttons,
    strips: document.querySelectorAll('[data-resize-direction]').length,
    mirrorIsLast: !!last && last.matches('style[data-webkit-paint-mirror]'),
    mirrors: mirrors.length,
    mirrorText: mirrors.length ? mirrors[0].textContent : '',
    bodySelect: getComputedStyle(document.body).webkitUserSelect || getComputedStyle(document.body).userSelect,
  });
})();
)JS";

struct Rgb {
  int r, g, b;
};

using Step = std::function<bool()>;

// The shared window driver, which raises the window before the pointer moves over it, reads
// its pixels, and sees the client messages a window manager would get.
class WindowDriver : public e2e::WindowDriver {
 public:
  explicit WindowDriver(Display* x) : e2e::WindowDriver(x), x_(x) {
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }

  void attach(shell::App& app) { e2e::WindowDriver::attach(dynamic_cast<shell::gtk::WebWindow*>(app.window("main"))); }

  bool click(double css_x, double css_y) {
    if (!move_to(css_x, css_y)) return false;
    button(true, 20);
    button(false, 20);
    return true;
  }
  bool move_to(double css_x, double css_y) {
    if (!to_root(css_x, css_y)) return false;
    XRaiseWindow(x_, xid());
    return e2e::WindowDriver::move_to(css_x, css_y);
  }

  std::optional<Rgb> pixel(int x, int y) const {
    XImage* image = XGetImage(x_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    unsigned long p = XGetPixel(image, 0, 0);
    auto channel = [p](unsigned long mask) {
      int shift = __builtin_ctzl(mask);
      return int(((p & mask) >> shift) * 255 / (mask >> shift));
    };
    Rgb rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
  }

  // The client messages a window manager would get: _NET_WM_STATE, WM_CHANGE_STATE.
  void drain_root_messages() {
    while (XPending(x_)) {
      XEvent ev;
      XNextEvent(x_, &ev);
      if (ev.type == ClientMessage && ev.xclient.window == xid()) messages.push_back(ev.xclient);
    }
  }

  bool saw_message(const char* type, const std::function<bool(const XClientMessageEvent&)>& match) {
    drain_root_messages();
    Atom atom = XInternAtom(x_, type, False);
    for (const auto& m : messages)
      if (m.message_type == atom && match(m)) return true;
    return false;
  }

  Atom atom(const char* name) const { return XInternAtom(x_, name, False); }

  std::vector<XClientMessageEvent> messages;

 private:
  Display* x_;
};

bool near(const std::optional<Rgb>& c, Rgb want, int tolerance = 6) {
  return c && std::abs(c->r - want.r) <= tolerance && std::abs(c->g - want.g) <= tolerance &&
         std::abs(c->b - want.b) <= tolerance;
}

bool dark(const std::optional<Rgb>& c) { return c && c->r < 160 && c->g < 160 && c->b < 160; }

// The program assembled as it assembles itself, plus the probe command, running a list of
// steps polled from the event loop until each reports done.
struct Scenario {
  Display* x = nullptr;
  std::optional<WindowDriver> driver;
  std::optional<Json> page;  // the latest probe report
  std::vector<std::string> done;
  std::string failure;
  e2e::Steps steps;
  shell::App* app = nullptr;

  Scenario() {
    x = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (x && XTestQueryExtension(x, &event_base, &error_base, &major, &minor)) driver.emplace(x);
  }
  ~Scenario() {
    if (x) XCloseDisplay(x);
  }

  std::optional<std::pair<double, double>> button(const char* label) const {
    if (!page || !(*page)["buttons"].contains(label)) return std::nullopt;
    const Json& b = (*page)["buttons"][label];
    return std::make_pair(b["x"].get<double>(), b["y"].get<double>());
  }

  // A point on the bar's filler, away from the title and the buttons.
  std::pair<double, double> filler() const { return {(*page)["bar"]["w"].get<double>() - 3 * 46 - 100, 17}; }

  // Clicks a title-bar button, and again every two seconds until `answered` says it acted.
  bool click_until(const char* label, int& wait, const std::function<bool()>& answered) {
    driver->window()->eval(kProbe);  // where the buttons are now, after a resize
    if (wait++ % 20 == 0) {
      driver->drain_root_messages();
      driver->messages.clear();
      if (auto b = button(label)) driver->click(b->first, b->second);
      return false;
    }
    return answered();
  }

  Step probe_until_mirrored() {
    return [this] {
      driver->window()->eval(kProbe);
      return page && (*page)["mirrorIsLast"].get<bool>();
    };
  }

  // Presses at `at` (a point of the page), moves by 40,20 twice and releases, until `moved`
  // says the window followed by 80,40. The page asks the host to start the move some time
  // after the press, and a request that arrives after the release is ignored; a busy machine
  // may need another try with a longer hold.
  Step drag(std::function<std::pair<double, double>()> at, std::function<std::pair<int, int>()> measure) {
    return [this, at, measure, phase = 0, attempt = 0, from = std::pair<int, int>()]() mutable {
      const int hold = 3 * (attempt + 1);  // ticks between press and first move
      const int tick = phase++;
      if (tick == 0) {
        from = measure();
        driver->move_to(at().first, at().second);
        driver->button(true);
      } else if (tick == hold || tick == hold + 1) {
        driver->move_by(40, 20);
      } else if (tick == hold + 2) {
        driver->button(false);
      } else if (tick > hold + 3) {
        auto [mx, my] = measure();
        if (mx - from.first == 80 && my - from.second == 40) return true;
        if (tick > hold + 8) phase = 0, ++attempt;
      }
      return false;
    };
  }

  Step drag_moves_window() {
    return drag([this] { return filler(); }, [this] { return driver->position(); });
  }

  // The south-east corner strip, two pixels in from the page's corner.
  Step drag_resizes_window() {
    return drag(
        [this]() -> std::pair<double, double> {
          GtkAllocation a;
          gtk_widget_get_allocation(GTK_WIDGET(driver->window()->view()), &a);
          return {a.width - 2.0, a.height - 2.0};
        },
        [this]() -> std::pair<int, int> {
          auto size = driver->window()->inner_size();
          return {size.width, size.height};
        });
  }

  // Runs the steps, each for 30 s at most; the last one is expected to end the event loop
  // (the window closes).
  std::optional<std::string> run() {
    shell::Builder builder;
    host::register_services(builder);
    shell::CommandRegistry commands = host::host_commands();
    commands.add("ui_probe_report", shell::sync_op([this](shell::Call& call) -> Json {
                   page = call.args;
                   return nullptr;
                 }));
    builder.command_handler(commands.handler());
    for (auto& step : steps)
      if (!step.limit) step.limit = std::chrono::seconds(30);
    e2e::StepRun result = e2e::run_steps(
        builder, steps,
        [this](shell::App& a) {
          host::startup_hook(a);
          app = &a;
          driver->attach(a);
        },
        std::chrono::seconds(60));
    app = nullptr;
    done = result.done;
    failure = result.failure;
    return result.error;
  }

  std::vector<std::string> step_names(std::size_t count) const { return e2e::step_names(steps, count); }
};

TEST(InterfaceWindow, StartsWithItsChromeAndTheButtonsActOnTheWindow) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-ui-e2e");
  Scenario sc;
  ASSERT_TRUE(sc.driver);
  WindowDriver& driver = *sc.driver;
  int maximize_wait = 0, minimize_wait = 0, close_wait = 0, double_press_wait = 0;

  sc.steps.emplace_back("page started and mirror in place", sc.probe_until_mirrored());
  sc.steps.emplace_back("title bar drawn", [&] {
    driver.window()->eval(kProbe);
    // The light theme's third-level background across the bar, its border below, the
    // title's glyphs after the 12-pixel inset and the close button's cross.
    auto close = sc.button("Close");
    if (!close) return false;
    auto [cx, cy] = driver.view_origin();
    bool bar = near(driver.pixel(cx + 400, cy + 17), {0xf5, 0xf5, 0xf5});
    bool border = near(driver.pixel(cx + 400, cy + 33), {0xe0, 0xe0, 0xe0});
    bool below = near(driver.pixel(cx + 400, cy + 60), {0xff, 0xff, 0xff});
    bool title = false;
    for (int px = 12; px < 60 && !title; ++px)
      for (int py = 10; py < 25 && !title; ++py) title = dark(driver.pixel(cx + px, cy + py));
    bool cross = false;
    for (int d = -6; d <= 6 && !cross; ++d)
      cross = dark(driver.pixel(cx + int(close->first) + d, cy + int(close->second) + d));
    return bar && border && below && title && cross;
  });
  sc.steps.emplace_back("dragging the bar moves the window", sc.drag_moves_window());
  sc.steps.emplace_back("a double press on the bar asks for the maximised state", [&] {
    if (double_press_wait == 0) {
      driver.drain_root_messages();
      driver.messages.clear();
      driver.move_to(sc.filler().first, sc.filler().second);
      for (bool down : {true, false, true, false}) driver.button(down, 40);
    }
    if (driver.saw_message("_NET_WM_STATE", [](const XClientMessageEvent& m) { return m.data.l[0] == 1; }))
      return true;
    if (++double_press_wait > 15) double_press_wait = 0;  // press twice again
    return false;
  });
  sc.steps.emplace_back("Maximize asks for the maximised state", [&] {
    Atom vert = driver.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    Atom horz = driver.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    return sc.click_until("Maximize", maximize_wait, [&] {
      return driver.saw_message("_NET_WM_STATE", [&](const XClientMessageEvent& m) {
        return m.data.l[0] == 1 && ((Atom)m.data.l[1] == vert || (Atom)m.data.l[1] == horz) &&
               ((Atom)m.data.l[2] == vert || (Atom)m.data.l[2] == horz);
      });
    });
  });
  sc.steps.emplace_back("Minimize iconifies", [&] {
    return sc.click_until("Minimize", minimize_wait, [&] {
      return driver.saw_message("WM_CHANGE_STATE",
                                [](const XClientMessageEvent& m) { return m.data.l[0] == IconicState; });
    });
  });
  // Done when the event loop ends with the window.
  sc.steps.emplace_back("Close closes", [&] { return sc.click_until("Close", close_wait, [] { return false; }); });

  std::optional<std::string> error = sc.run();
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(sc.failure, "");
  EXPECT_EQ(sc.done, sc.step_names(sc.steps.size() - 1));
  const auto& page = sc.page;
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["title"], "Lunvar");
  EXPECT_EQ((*page)["routeShown"], true);
  EXPECT_EQ((*page)["barText"], "Lunvar");
  EXPECT_EQ((*page)["bar"]["h"], 34);
  EXPECT_EQ((*page)["strips"], 8);
  EXPECT_EQ((*page)["mirrors"], 1);
  EXPECT_NE((*page)["mirrorText"].get<std::string>().find("--colorNeutralBackground1"), std::string::npos);
  EXPECT_EQ((*page)["bodySelect"], "none");
}

// Under a window manager that would frame the window: the interface's title bar is the only
// one, at the window's top, and its buttons and dragging act on the window through it.
TEST(InterfaceWindow, UnderAWindowManagerItsTitleBarIsTheOnlyOne) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-ui-wm-e2e");
  Scenario sc;
  ASSERT_TRUE(sc.driver);
  // Gone with this test: the tests after it in a repeated run find no manager.
  e2e::WindowManager manager(sc.x);
  if (!manager) GTEST_SKIP() << "openbox is missing";
  WindowDriver& driver = *sc.driver;
  int maximize_wait = 0, restore_wait = 0, minimize_wait = 0, close_wait = 0;
  std::string frame;

  sc.steps.emplace_back("page started and mirror in place", sc.probe_until_mirrored());
  sc.steps.emplace_back("no frame title above the page", [&] {
    // The manager's frame is the window's parent; a title of its own would make it taller
    // than the window and put the window below its top.
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(sc.x, driver.xid(), &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;  // not framed yet
    XWindowAttributes own{}, framing{};
    XGetWindowAttributes(sc.x, driver.xid(), &own);
    XGetWindowAttributes(sc.x, parent, &framing);
    frame = std::to_string(framing.width) + "x" + std::to_string(framing.height) + " around " +
            std::to_string(own.width) + "x" + std::to_string(own.height) + "+" + std::to_string(own.x) + "+" +
            std::to_string(own.y);
    auto [vx, vy] = driver.view_origin();
    driver.window()->eval(kProbe);
    return own.x == 0 && own.y == 0 && framing.width == own.width && framing.height == own.height &&
           vy <= 16 && near(driver.pixel(vx + 400, vy + 17), {0xf5, 0xf5, 0xf5});
  });
  sc.steps.emplace_back("dragging the bar moves the window", sc.drag_moves_window());
  sc.steps.emplace_back("dragging the corner strip resizes the window", sc.drag_resizes_window());
  sc.steps.emplace_back("Maximize maximises", [&] {
    return sc.click_until("Maximize", maximize_wait, [&] { return driver.window()->is_maximized(); });
  });
  sc.steps.emplace_back("Maximize again restores", [&] {
    return sc.click_until("Maximize", restore_wait, [&] { return !driver.window()->is_maximized(); });
  });
  sc.steps.emplace_back("Minimize iconifies", [&] {
    return sc.click_until("Minimize", minimize_wait, [&] { return driver.window()->is_minimized(); });
  });
  sc.steps.emplace_back("Close closes", [&] {
    if (driver.window()->is_minimized()) driver.window()->focus();
    return sc.click_until("Close", close_wait, [] { return false; });
  });

  std::optional<std::string> error = sc.run();
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(sc.failure, "") << "frame: " << frame;
  EXPECT_EQ(sc.done, sc.step_names(sc.steps.size() - 1));
}

}  // namespace
