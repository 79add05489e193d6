#pragma once
// The program as the program assembles it in a window under a virtual display, a drag source
// window beside it that offers PDFs as a file manager would, the shared window driver, and a
// list of steps on the shared step runner. A probe script, given by the test, reports what the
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

// A probe can come back without its buttons (a page between two drawings, say); indexing a
// const Json by a key it lacks is undefined, so each level is looked at first.
inline bool button_enabled(const Json& page, const char* name) {
  if (!page.is_object()) return false;
  const auto buttons = page.find("buttons");
  if (buttons == page.end() || !buttons->is_object()) return false;
  const auto button = buttons->find(name);
  return button != buttons->end() && button->is_object() && button->value("enabled", false);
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
    // As the user reads them: not the toaster's own, drawn unseen while the page is idle.
    toasts: [...document.querySelectorAll('.fui-Toast')].filter((t) => !t.closest('[aria-hidden="true"]')).map((t) => t.textContent),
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

  ProgramRun(Display* x, std::string probe_script) : driver_(x), probe_script_(std::move(probe_script)) {}

  std::optional<Json> page;  // the latest probe report
  std::vector<std::string> done;
  std::string failure;
  StepRun result;  // the same, as the step runner gave it

  // A step; one with a `limit` of its own fails when not done that long after it started.
  void step(std::string name, Step run, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    steps_.emplace_back(std::move(name), std::move(run), limit);
  }
  void probe() { driver_.window()->eval(probe_script_); }
  void eval(const std::string& script) { driver_.window()->eval(script); }
  // Runs at the start of the page, before the interface's own modules.
  std::string page_start_script;
  // A run that has not reached its last step by then has failed.
  std::chrono::seconds time_limit{150};
  // The window beside the program's that offers the drawings as a file manager would.
  bool drag_source = true;

  // The program's window, driven through the pointer and keyboard.
  WindowDriver& driver() { return driver_; }
  void screenshot(const std::string& name) { driver_.screenshot(name); }
  std::optional<std::pair<int, int>> to_root(const Json& at) const { return driver_.to_root(at); }
  void key(const char* name, bool control = false) { driver_.key(name, control); }
  void key(KeySym sym, bool control = false) { driver_.key(sym, control); }
  void click(const Json& at, unsigned int button = 1) { driver_.click(at, button); }

  // Asks for a window of this size; the window keeps to its minimum size.
  void resize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(driver_.window()->native_window()), width, height);
  }

  // A step that does `act` with the page once it has one, then is done when `until` holds
  // for the page, probed at every tick; with `again_every`, acts again every that many ticks
  // while it does not (a key the page was too busy to take, say).
  void act(std::string name, std::function<void(const Json&)> act, std::function<bool(const Json&)> until,
           int again_every = 0) {
    auto ticks = std::make_shared<int>(0);
    step(std::move(name), [this, ticks, act, until, again_every] {
      probe();
      if (!page) return false;
      const int tick = (*ticks)++;
      if (tick > 0 && until(*page)) return true;
      if (tick == 0 || (again_every > 0 && tick % again_every == 0)) act(*page);
      return false;
    });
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

  // A step that presses a key (Control held when `control`), then waits until `until` holds
  // for the page; a key that had no effect in three seconds (the page busy) is pressed again.
  void press(std::string name, KeySym key, bool control, std::function<bool(const Json&)> until) {
    act(std::move(name), [this, key, control](const Json&) { driver_.key(key, control); }, std::move(until), 30);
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
      path_ = PointerPath({sx, sy}, *target, 24);
      jiggles_ = 0;
      return true;
    });
    // The page listens for drops a moment after it shows; a drag that finds no listener is
    // let go and made again.
    step("files over the window show the drop overlay", [this, shots] {
      if (!path_.walk(driver_, false)) return false;
      // A little jiggle keeps the drag reporting motion over the view.
      driver_.move_root(path_.end().first + int(jiggles_++ % 2), path_.end().second);
      probe();
      if (page && (*page)["overlay"].get<bool>()) {
        screenshot(shots + "-drop-overlay.png");
        driver_.button(false);
        return true;
      }
      if (jiggles_ > 20) {
        driver_.button(false);
        path_.restart();
        jiggles_ = 0;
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
          driver_.attach(dynamic_cast<shell::gtk::WebWindow*>(app.window("main")));
          if (!page_start_script.empty()) {
            WebKitUserScript* script =
                webkit_user_script_new(page_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(
                webkit_web_view_get_user_content_manager(driver_.window()->view()), script);
            webkit_user_script_unref(script);
          }
          if (drag_source)
            source_ = uri_drag_source(kSource.first - 100, kSource.second - 100, 200, G_CALLBACK(offer_uris), nullptr);
        },
        time_limit, [this] { screenshot("timed-out.png"); });
    if (source_) gtk_widget_destroy(source_);
    source_ = nullptr;
    driver_.attach(nullptr);
    done = result.done;
    failure = result.error ? *result.error : result.failure;
    result.failure = failure;
    this->result = result;
  }

  std::vector<std::string> step_names() const { return e2e::step_names(steps_); }

 private:
  // The source window's middle: right of and below the program's 1400 by 900 window.
  static constexpr std::pair<int, int> kSource{1750, 1050};
  WindowDriver driver_;
  std::string probe_script_;
  GtkWidget* source_ = nullptr;
  Steps steps_;
  PointerPath path_;
  size_t jiggles_ = 0;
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
