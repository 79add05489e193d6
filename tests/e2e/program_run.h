#pragma once
// The program as the program assembles it in a window under a virtual display, a drag source
// window beside it that offers PDFs as a file manager would, the real pointer, and a list of
// steps polled until each reports done. A probe script, given by the test, reports what the
// page shows. Include it last: it brings in Xlib, whose macros clash with other headers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/drag_source.h"
#include "tests/e2e/scratch_home.h"
#include "tests/e2e/window_pointer.h"
#include "tests/e2e/window_steps.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shell::Json;

inline bool button_enabled(const Json& page, const char* name) {
  return page["buttons"].contains(name) && page["buttons"][name]["enabled"].get<bool>();
}

inline bool has_toast(const Json& page, const std::string& text) {
  for (const auto& toast : page["toasts"])
    if (toast.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

// A probe script for a ProgramRun: it reports what every workspace test reads (the empty
// state and its middle, the drop overlay, the rows' names, statuses and output names, the
// file in view, the toolbar's buttons and text, the toasts) and the test's own `fields`,
// members of the report written after `setup`; both may use `middle(el)`, `rows` and
// `toolbar`.
inline std::string workspace_probe(const std::string& setup, const std::string& fields) {
  return R"JS(
(() => {
  const workspace = document.querySelector('[data-workspace]');
  if (!workspace || !window.__WEFT__) return;
  const card = document.querySelector('[data-empty-state]');
  const toolbar = document.querySelector('[aria-label="App toolbar"]');
  const middle = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const buttons = {};
  for (const b of toolbar ? toolbar.querySelectorAll('button') : [])
    buttons[b.textContent.trim()] = { ...middle(b), enabled: !b.disabled && b.getAttribute('aria-disabled') !== 'true' };
  const rows = [...document.querySelectorAll('[data-row-id]')];
)JS" + setup + R"JS(
  window.__WEFT__.invoke('ui_probe_report', {
    empty: !!card,
    target: card ? middle(card) : null,
    overlay: !!document.querySelector('[data-drop-overlay]'),
    rows: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
    statuses: rows.map((row) => row.querySelector('[data-status]')?.getAttribute('data-status')),
    outputs: rows.map((row) => row.querySelector('[data-output-name]')?.textContent),
    viewed: document.querySelector('[data-row-id][data-viewed] [title]')?.getAttribute('title') ?? null,
    buttons,
    toolbar: toolbar ? toolbar.textContent : '',
    toasts: [...document.querySelectorAll('.fui-Toast')].map((t) => t.textContent),
)JS" + fields + R"JS(
  });
})();
)JS";
}

// The program as the program assembles it, a drag source window beside it, the pointer, and
// a list of steps polled every 100 ms until each reports done.
class ProgramRun {
 public:
  using Step = std::function<bool()>;

  ProgramRun(Display* x, std::string probe_script) : x_(x), probe_script_(std::move(probe_script)) {}

  std::optional<Json> page;  // the latest probe report
  std::vector<std::string> done;
  std::string failure;

  void step(std::string name, Step run) { steps_.emplace_back(std::move(name), std::move(run)); }
  void probe() { window_->eval(probe_script_); }
  void eval(const std::string& script) { window_->eval(script); }
  // Runs at the start of the page, before the interface's own modules.
  std::string page_start_script;
  // A run that has not reached its last step by then has failed.
  std::chrono::seconds time_limit{150};

  void screenshot(const std::string& name) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_->native_window()));
    if (!gdk) return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    if (!shot) return;
    const fs::path dir = fs::current_path() / "screens";
    fs::create_directories(dir);
    gdk_pixbuf_save(shot, (dir / name).c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
  }

  // Asks for a window of this size; the window keeps to its minimum size.
  void resize(int width, int height) { gtk_window_resize(GTK_WINDOW(window_->native_window()), width, height); }

  // Where a point of the page lies on the screen.
  std::optional<std::pair<int, int>> to_root(const Json& at) const {
    int wx = 0, wy = 0, rx = 0, ry = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(window_->view()), GTK_WIDGET(window_->native_window()),
                                          int(at["x"].get<double>()), int(at["y"].get<double>()), &wx, &wy))
      return std::nullopt;
    ::Window child;
    ::Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window_->native_window())));
    XTranslateCoordinates(x_, xid, DefaultRootWindow(x_), wx, wy, &rx, &ry, &child);
    return std::make_pair(rx, ry);
  }

  // Presses and lets go a key given by its X name ("Down", "c", "Return", "question"),
  // Control held when `control`, Shift when the name is a shifted one, to the window that
  // has the keyboard.
  void key(const char* name, bool control = false) {
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = XKeysymToKeycode(x_, sym);
    const bool shift = XkbKeycodeToKeysym(x_, code, 0, 0) != sym && XkbKeycodeToKeysym(x_, code, 0, 1) == sym;
    const KeyCode ctrl = XKeysymToKeycode(x_, XK_Control_L), shift_key = XKeysymToKeycode(x_, XK_Shift_L);
    if (control) XTestFakeKeyEvent(x_, ctrl, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(x_, shift_key, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(x_, shift_key, False, CurrentTime);
    if (control) XTestFakeKeyEvent(x_, ctrl, False, CurrentTime);
    XFlush(x_);
  }

  void click(const Json& at) {
    auto root = to_root(at);
    if (!root) return;
    XTestFakeMotionEvent(x_, -1, root->first, root->second, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, 20);
    XTestFakeButtonEvent(x_, 1, False, 20);
    XFlush(x_);
  }

  // A step that clicks what `target` names in the page, again every two seconds, until
  // `done` holds for the page.
  void click_until(std::string name, std::string target, std::function<bool(const Json&)> done) {
    auto ticks = std::make_shared<int>(0);
    step(std::move(name), [this, ticks, target, done] {
      probe();
      if (!page) return false;
      if (done(*page)) return true;
      const Json at = page->value(target, Json());
      if ((*ticks)++ % 20 == 0 && !at.is_null()) click(at);
      return false;
    });
  }

  // A step that presses a toolbar button once, then waits until `done` holds.
  void press(std::string name, std::string button, std::function<bool(const Json&)> done) {
    auto pressed = std::make_shared<bool>(false);
    step(std::move(name), [this, pressed, button, done] {
      if (!*pressed) {
        click((*page)["buttons"][button]);
        *pressed = true;
        return false;
      }
      probe();
      return done(*page);
    });
  }

  // A step that presses a toolbar button once, then chooses `folder` in the folder dialog
  // it opens, as the user would: opens the folder, gives the dialog a moment, chooses it.
  void choose_folder_after(std::string name, std::string button, const fs::path& folder) {
    auto ticks = std::make_shared<int>(0);
    press(std::move(name), std::move(button), [ticks, folder](const Json&) {
      GtkFileChooser* chooser = visible_file_chooser();
      if (!chooser) return false;
      if ((*ticks)++ == 0) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      if (*ticks < 5) return false;
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      return true;
    });
  }

  // Steps that drag the offered files from the source window onto the empty state, see the
  // overlay while they are over it, and drop them.
  void drag_files_onto_empty_state(const std::string& shots) {
    step("the empty state is shown", [this] {
      probe();
      if (!page || !(*page)["empty"].get<bool>() || (*page)["target"].is_null()) return false;
      auto target = to_root((*page)["target"]);
      if (!target || !source_ || !gtk_widget_get_window(source_)) return false;
      // From the source's middle, wherever the window manager put it.
      int sx = 0, sy = 0;
      gdk_window_get_origin(gtk_widget_get_window(source_), &sx, &sy);
      sx += gtk_widget_get_allocated_width(source_) / 2;
      sy += gtk_widget_get_allocated_height(source_) / 2;
      path_.clear();
      for (int i = 0; i <= 24; ++i)
        path_.emplace_back(sx + (target->first - sx) * i / 24, sy + (target->second - sy) * i / 24);
      return true;
    });
    // The page listens for drops a moment after it shows; a drag that finds no listener is
    // let go and made again.
    step("files over the window show the drop overlay", [this, shots] {
      if (at_ < path_.size()) {
        XTestFakeMotionEvent(x_, -1, path_[at_].first, path_[at_].second, CurrentTime);
        if (at_ == 0) XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XFlush(x_);
        ++at_;
        return false;
      }
      // A little jiggle keeps the drag reporting motion over the view.
      XTestFakeMotionEvent(x_, -1, path_.back().first + int(at_++ % 2), path_.back().second, CurrentTime);
      XFlush(x_);
      probe();
      if (page && (*page)["overlay"].get<bool>()) {
        screenshot(shots + "-drop-overlay.png");
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XFlush(x_);
        return true;
      }
      if (at_ > path_.size() + 20) {
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XFlush(x_);
        at_ = 0;
      }
      return false;
    });
  }

  void run(shell::CommandRegistry commands = host::host_commands()) {
    shell::Builder builder;
    host::register_services(builder);
    commands.add("ui_probe_report", shell::sync_op([this](shell::Call& call) -> Json {
                   page = call.args;
                   return nullptr;
                 }));
    builder.command_handler(commands.handler());
    StepRun result = run_steps(
        builder, steps_,
        [this](shell::App& app) {
          host::startup_hook(app);
          window_ = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
          if (!page_start_script.empty()) {
            WebKitUserScript* script =
                webkit_user_script_new(page_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(window_->view()), script);
            webkit_user_script_unref(script);
          }
          source_ = uri_drag_source(kSource.first - 100, kSource.second - 100, 200, G_CALLBACK(offer_uris), nullptr);
        },
        time_limit, [this] { screenshot("timed-out.png"); });
    if (source_) gtk_widget_destroy(source_);
    source_ = nullptr;
    done = result.done;
    failure = result.error ? *result.error : result.failure;
  }

  std::vector<std::string> step_names() const {
    std::vector<std::string> names;
    for (const auto& s : steps_) names.push_back(s.first);
    return names;
  }

 private:
  // The source window's middle: right of and below the program's 1400 by 900 window.
  static constexpr std::pair<int, int> kSource{1750, 1050};
  Display* x_;
  std::string probe_script_;
  shell::gtk::WebWindow* window_ = nullptr;
  GtkWidget* source_ = nullptr;
  Steps steps_;
  std::vector<std::pair<int, int>> path_;
  size_t at_ = 0;
};

// Copies of the fixture drawings, and the text file a drop carries along, offered by the source.
inline fs::path offer_drawings(const TempHome& home, const std::vector<std::string>& names) {
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  offered_uris().clear();
  for (const auto& name : names) {
    const std::string fixture = name.rfind("S-201", 0) == 0 ? "S-201-turned.pdf" : "A-101.pdf";
    fs::copy_file(fixtures / fixture, drawings / name);
    gchar* uri = g_filename_to_uri((drawings / name).c_str(), nullptr, nullptr);
    offered_uris().emplace_back(uri);
    g_free(uri);
  }
  { std::ofstream(drawings / "notes.txt") << "not a drawing"; }
  gchar* uri = g_filename_to_uri((drawings / "notes.txt").c_str(), nullptr, nullptr);
  offered_uris().insert(offered_uris().begin() + 1, uri);
  g_free(uri);
  return drawings;
}

// The secret store then answers at once that it is not there. Otherwise a session bus is
// started on the display for it, which here held up the pointer's drags.
inline void without_session_bus(const TempHome& home) {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.dir() + "/no-bus").c_str(), 1);
}

}  // namespace e2e
