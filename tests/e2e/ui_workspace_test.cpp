// The workspace in the program's own window under a virtual display: PDFs dragged from
// another window with the real pointer, as from a file manager. While they are over the
// window the drop overlay covers the empty state; dropped, they are listed; a row clicked
// and "Rename File" pressed renames that file on disk, with its toast. A probe script
// reports what the page shows; a screenshot of each state is kept in the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "tests/e2e/drag_source.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
// Last: it brings Xlib, whose macros clash with the headers above.
#include "tests/e2e/window_pointer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shell::Json;

constexpr const char* kProbe = R"JS(
(() => {
  const workspace = document.querySelector('[data-workspace]');
  if (!workspace || !window.__WEFT__) return;
  const card = document.querySelector('[data-empty-state]');
  const box = card && card.getBoundingClientRect();
  const toolbar = document.querySelector('[aria-label="App toolbar"]');
  const middle = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const rename = toolbar && [...toolbar.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Rename File');
  window.__WEFT__.invoke('ui_probe_report', {
    empty: !!card,
    target: box ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null,
    overlay: !!document.querySelector('[data-drop-overlay]'),
    rows: [...document.querySelectorAll('[data-row-id]')].map((row) => row.querySelector('[title]')?.getAttribute('title')),
    toolbar: toolbar ? toolbar.textContent : '',
    firstRow: document.querySelector('[data-row-id]') ? middle(document.querySelector('[data-row-id]')) : null,
    viewed: document.querySelector('[data-row-id][aria-selected="true"] [title]')?.getAttribute('title') ?? null,
    rename: rename ? { ...middle(rename), enabled: rename.getAttribute('aria-disabled') !== 'true' } : null,
    toasts: [...document.querySelectorAll('.fui-Toast')].map((t) => t.textContent),
  });
})();
)JS";

TEST(WorkspaceWindow, DraggedPdfsShowTheOverlayAndAreListedWhenDropped) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-workspace-e2e");
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);

  // Two drawings and a text file, in a folder of the scratch home; only the PDFs are added.
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  for (const char* name : {"A-101.pdf", "S-201-turned.pdf"}) fs::copy_file(fixtures / name, drawings / name);
  { std::ofstream(drawings / "notes.txt") << "not a drawing"; }
  e2e::offered_uris().clear();
  for (const char* name : {"A-101.pdf", "notes.txt", "S-201-turned.pdf"}) {
    gchar* uri = g_filename_to_uri((drawings / name).c_str(), nullptr, nullptr);
    e2e::offered_uris().emplace_back(uri);
    g_free(uri);
  }
  const fs::path screens = fs::current_path() / "screens";

  std::optional<Json> page;
  std::vector<std::string> done;
  std::string failure;

  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  commands.add("ui_probe_report", shell::sync_op([&](shell::Call& call) -> Json {
                 page = call.args;
                 return nullptr;
               }));
  builder.command_handler(commands.handler());

  shell::gtk::WebWindow* window = nullptr;
  GtkWidget* source = nullptr;
  auto probe = [&] { window->eval(kProbe); };
  auto to_root = [&](double css_x, double css_y) { return e2e::page_to_root(x, window, css_x, css_y); };

  // The drag, one pointer step per tick: press on the source, travel to the empty state's
  // middle, then hold there until the overlay is seen.
  std::vector<std::pair<int, int>> path;
  size_t at = 0;
  const std::pair<int, int> source_middle{1750, 1050};

  using Step = std::function<bool()>;
  std::vector<std::pair<std::string, Step>> steps;
  steps.emplace_back("the empty state is shown", [&] {
    probe();
    if (!page || !(*page)["empty"].get<bool>() || (*page)["target"].is_null()) return false;
    auto target = to_root((*page)["target"]["x"].get<double>(), (*page)["target"]["y"].get<double>());
    if (!target) return false;
    for (int i = 0; i <= 24; ++i)
      path.emplace_back(source_middle.first + (target->first - source_middle.first) * i / 24,
                        source_middle.second + (target->second - source_middle.second) * i / 24);
    e2e::save_screen(GTK_WIDGET(window->native_window()), screens / "workspace-empty.png");
    return true;
  });
  steps.emplace_back("files over the window show the drop overlay", [&] {
    if (at < path.size()) {
      XTestFakeMotionEvent(x, -1, path[at].first, path[at].second, CurrentTime);
      if (at == 0) XTestFakeButtonEvent(x, 1, True, CurrentTime);
      XFlush(x);
      ++at;
      return false;
    }
    // A little jiggle keeps the drag reporting motion over the view.
    XTestFakeMotionEvent(x, -1, path.back().first + int(at++ % 2), path.back().second, CurrentTime);
    XFlush(x);
    probe();
    if (!page || !(*page)["overlay"].get<bool>()) return false;
    e2e::save_screen(GTK_WIDGET(window->native_window()), screens / "workspace-drop-overlay.png");
    return true;
  });
  bool released = false;
  steps.emplace_back("the dropped PDFs are listed", [&] {
    if (!released) {
      XTestFakeButtonEvent(x, 1, False, CurrentTime);
      XFlush(x);
      released = true;
      return false;
    }
    probe();
    if (!page || (*page)["rows"].size() < 2 || (*page)["overlay"].get<bool>()) return false;
    e2e::save_screen(GTK_WIDGET(window->native_window()), screens / "workspace-listed.png");
    return true;
  });

  auto click = [&](const Json& at) { e2e::click_page(x, window, at["x"].get<double>(), at["y"].get<double>()); };
  int wait = 0;
  steps.emplace_back("a clicked row is viewed and can be renamed", [&] {
    probe();
    if (!page || (*page)["firstRow"].is_null()) return false;
    if (!(*page)["viewed"].is_null() && !(*page)["rename"].is_null() && (*page)["rename"]["enabled"].get<bool>())
      return true;
    if (wait++ % 20 == 0) click((*page)["firstRow"]);
    return false;
  });
  bool pressed = false;
  int shown_for = 0;
  steps.emplace_back("Rename File renames it on disk and says so", [&] {
    if (!pressed) {
      click((*page)["rename"]);
      pressed = true;
      return false;
    }
    probe();
    for (const auto& toast : (*page)["toasts"])
      if (toast.get<std::string>().find("1 renamed") != std::string::npos) {
        // The screenshot once the toast has slid in.
        if (++shown_for < 10) return false;
        e2e::save_screen(GTK_WIDGET(window->native_window()), screens / "workspace-renamed.png");
        return true;
      }
    return false;
  });

  const auto deadline = Clock::now() + std::chrono::seconds(90);
  size_t current = 0;
  shell::App* app_ptr = nullptr;
  std::function<bool()> tick;
  builder.setup([&](shell::App& app) {
    host::startup_hook(app);
    app_ptr = &app;
    window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    source = e2e::uri_drag_source(source_middle.first - 100, source_middle.second - 100, 200, G_CALLBACK(e2e::offer_uris),
                                  nullptr);
    tick = [&]() -> bool {
      if (Clock::now() > deadline) {
        failure = "timed out at: " + steps[current].first;
        app_ptr->exit();
        return false;
      }
      if (steps[current].second()) {
        done.push_back(steps[current].first);
        if (++current == steps.size()) {
          app_ptr->exit();
          return false;
        }
      }
      return true;
    };
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &tick);
  });

  std::unique_ptr<shell::App> app = std::move(builder).build(lunvar::generate_context());
  std::optional<std::string> error = shell::gtk::run(*app);
  if (source) gtk_widget_destroy(source);

  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(done, (std::vector<std::string>{"the empty state is shown", "files over the window show the drop overlay",
                                            "the dropped PDFs are listed", "a clicked row is viewed and can be renamed",
                                            "Rename File renames it on disk and says so"}));
  ASSERT_TRUE(page);
  SCOPED_TRACE(page->dump(2));
  // Nothing read from the drawing yet: the name is the list number alone.
  EXPECT_EQ((*page)["rows"], Json({"001.pdf", "S-201-turned.pdf"}));
  EXPECT_TRUE(fs::exists(drawings / "001.pdf"));
  EXPECT_FALSE(fs::exists(drawings / "A-101.pdf"));
  EXPECT_TRUE(fs::exists(drawings / "S-201-turned.pdf"));
  EXPECT_NE((*page)["toolbar"].get<std::string>().find("2 files"), std::string::npos);
  XCloseDisplay(x);
}

}  // namespace
