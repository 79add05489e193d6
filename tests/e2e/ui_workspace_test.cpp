// The workspace in the program's own window under a virtual display. PDFs are dragged from
// another window with the real pointer, as from a file manager: while they are over the
// window the drop overlay covers the empty state; dropped, they are listed. Rows and toolbar
// buttons are clicked with the pointer. Without the service a viewed file is renamed from
// the toolbar; against the service double (at the build's own address) dropped files upload
// six at a time, are processed, renamed on disk by "Rename All" and exported by "Export All"
// into the folder chosen in the folder dialog. A probe script
// reports what the page shows; a screenshot of each state is kept in the build folder.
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
#include "tests/integration/service_double.h"

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shell::Json;

constexpr const char* kProbe = R"JS(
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
  const checkAll = document.querySelector('[aria-label="Select all rows"]');
  window.__WEFT__.invoke('ui_probe_report', {
    empty: !!card,
    target: card ? middle(card) : null,
    overlay: !!document.querySelector('[data-drop-overlay]'),
    rows: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
    statuses: rows.map((row) => row.querySelector('[data-status]')?.getAttribute('data-status')),
    outputs: rows.map((row) => row.querySelector('[data-output-name]')?.textContent),
    firstRow: rows.length ? middle(rows[0]) : null,
    checkAll: checkAll ? middle(checkAll) : null,
    viewed: document.querySelector('[data-row-id][data-viewed] [title]')?.getAttribute('title') ?? null,
    buttons,
    toolbar: toolbar ? toolbar.textContent : '',
    toasts: [...document.querySelectorAll('.fui-Toast')].map((t) => t.textContent),
  });
})();
)JS";

std::vector<std::string> g_uris;

void offer_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<char*> list;
  for (auto& uri : g_uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

bool button_enabled(const Json& page, const char* name) {
  return page["buttons"].contains(name) && page["buttons"][name]["enabled"].get<bool>();
}

bool has_toast(const Json& page, const std::string& text) {
  for (const auto& toast : page["toasts"])
    if (toast.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

// The program as the program assembles it, a drag source window beside it, the pointer, and
// a list of steps polled every 100 ms until each reports done.
class ProgramRun {
 public:
  using Step = std::function<bool()>;

  explicit ProgramRun(Display* x) : x_(x) {}

  std::optional<Json> page;  // the latest probe report
  std::vector<std::string> done;
  std::string failure;

  void step(std::string name, Step run) { steps_.emplace_back(std::move(name), std::move(run)); }
  void probe() { window_->eval(kProbe); }
  // Runs at the start of the page, before the interface's own modules.
  std::string page_start_script;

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

  // Steps that drag the offered files from the source window onto the empty state, see the
  // overlay while they are over it, and drop them.
  void drag_files_onto_empty_state(const std::string& shots) {
    step("the empty state is shown", [this] {
      probe();
      if (!page || !(*page)["empty"].get<bool>() || (*page)["target"].is_null()) return false;
      auto target = to_root((*page)["target"]);
      if (!target) return false;
      path_.clear();
      for (int i = 0; i <= 24; ++i)
        path_.emplace_back(kSource.first + (target->first - kSource.first) * i / 24,
                           kSource.second + (target->second - kSource.second) * i / 24);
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
    const auto deadline = Clock::now() + std::chrono::seconds(150);
    size_t current = 0;
    shell::App* app_ptr = nullptr;
    GtkWidget* source = nullptr;
    std::function<bool()> tick = [&]() -> bool {
      if (Clock::now() > deadline) {
        failure = "timed out at: " + steps_[current].first;
        screenshot("timed-out.png");
        app_ptr->exit();
        return false;
      }
      if (!steps_[current].second()) return true;
      done.push_back(steps_[current].first);
      if (++current < steps_.size()) return true;
      app_ptr->exit();
      return false;
    };
    builder.setup([&](shell::App& app) {
      host::startup_hook(app);
      app_ptr = &app;
      window_ = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
      if (!page_start_script.empty()) {
        WebKitUserScript* script = webkit_user_script_new(page_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(window_->view()), script);
        webkit_user_script_unref(script);
      }
      source = e2e::uri_drag_source(kSource.first - 100, kSource.second - 100, 200, G_CALLBACK(offer_uris), nullptr);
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
    if (error) failure = *error;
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
  shell::gtk::WebWindow* window_ = nullptr;
  std::vector<std::pair<std::string, Step>> steps_;
  std::vector<std::pair<int, int>> path_;
  size_t at_ = 0;
};

// Copies of the fixture drawings, and the text file a drop carries along, offered by the source.
fs::path offer_drawings(const e2e::TempHome& home, const std::vector<std::string>& names) {
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  g_uris.clear();
  for (const auto& name : names) {
    const std::string fixture = name.rfind("S-201", 0) == 0 ? "S-201-turned.pdf" : "A-101.pdf";
    fs::copy_file(fixtures / fixture, drawings / name);
    gchar* uri = g_filename_to_uri((drawings / name).c_str(), nullptr, nullptr);
    g_uris.emplace_back(uri);
    g_free(uri);
  }
  { std::ofstream(drawings / "notes.txt") << "not a drawing"; }
  gchar* uri = g_filename_to_uri((drawings / "notes.txt").c_str(), nullptr, nullptr);
  g_uris.insert(g_uris.begin() + 1, uri);
  g_free(uri);
  return drawings;
}

// The secret store then answers at once that it is not there. Otherwise a session bus is
// started on the display for it, which here held up the pointer's drags.
void without_session_bus(const e2e::TempHome& home) {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.dir() + "/no-bus").c_str(), 1);
}

TEST(WorkspaceWindow, DroppedPdfsAreListedAndAViewedOneIsRenamedFromTheToolbar) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-workspace-e2e");
  without_session_bus(home);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const fs::path drawings = offer_drawings(home, {"A-101.pdf", "S-201-turned.pdf"});

  ProgramRun run(x);
  run.drag_files_onto_empty_state("workspace");
  run.step("the dropped PDFs are listed", [&] {
    run.probe();
    if (!run.page || (*run.page)["rows"].size() < 2 || (*run.page)["overlay"].get<bool>()) return false;
    run.screenshot("workspace-listed.png");
    return true;
  });
  run.click_until("a clicked row is viewed and can be renamed", "firstRow",
                  [&](const Json& p) { return !p["viewed"].is_null() && button_enabled(p, "Rename File"); });
  int shown_for = 0;
  run.press("Rename File renames it on disk and says so", "Rename File", [&](const Json& p) {
    if (!has_toast(p, "1 renamed")) return false;
    // The screenshot once the toast has slid in.
    if (++shown_for < 10) return false;
    run.screenshot("workspace-renamed.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  // Nothing read from the drawing: the name is the list number alone.
  EXPECT_EQ((*run.page)["rows"], Json({"001.pdf", "S-201-turned.pdf"}));
  EXPECT_NE((*run.page)["toolbar"].get<std::string>().find("2 files"), std::string::npos);
  EXPECT_TRUE(fs::exists(drawings / "001.pdf"));
  EXPECT_FALSE(fs::exists(drawings / "A-101.pdf"));
  EXPECT_TRUE(fs::exists(drawings / "S-201-turned.pdf"));
  XCloseDisplay(x);
}

TEST(WorkspaceWindow, DroppedPdfsUploadSixAtATimeAndAreRenamedAndExportedFromTheToolbar) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  if (lunvar::generate_context().extra_certificate.pem.empty())
    GTEST_SKIP() << "built without EXTRA_TRUSTED_CERTIFICATE (scripts/test sets it to the double's)";
  e2e::TempHome home("lunvar-workspace-double-e2e");
  // At the build's own service address; the page signs in with the double's token.
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  std::vector<std::string> names;
  for (int i = 1; i <= 7; ++i) names.push_back("A-" + std::to_string(100 + i) + ".pdf");
  names.push_back("S-201-turned.pdf");
  const fs::path drawings = offer_drawings(home, names);
  const fs::path output = fs::path(home.dir()) / "exported";
  fs::create_directories(output);

  without_session_bus(home);
  ProgramRun run(x);
  // The page signs in as an earlier version left its token: in local storage.
  run.page_start_script = "localStorage.setItem('lunvar_token', 'service-double-token');";
  run.drag_files_onto_empty_state("workspace-double");
  size_t most_uploading = 0;
  run.step("all eight are processed, never more than six uploading at once", [&] {
    run.probe();
    const Json& statuses = (*run.page)["statuses"];
    size_t uploading = 0, completed = 0;
    for (const auto& s : statuses) {
      uploading += s == "uploading";
      completed += s == "completed";
    }
    most_uploading = std::max(most_uploading, uploading);
    if (statuses.size() < 8 || completed < 8) return false;
    // Processed: every output name carries the sheet number read from the drawing.
    for (const auto& out : (*run.page)["outputs"])
      if (out.get<std::string>().find(" - ") == std::string::npos) return false;
    run.screenshot("workspace-double-processed.png");
    return true;
  });
  run.click_until("checking all rows offers Rename All", "checkAll",
                  [](const Json& p) { return button_enabled(p, "Rename All"); });
  run.press("Rename All renames the files on disk and says so", "Rename All", [&](const Json& p) {
    if (!has_toast(p, "8 renamed")) return false;
    run.screenshot("workspace-double-renamed.png");
    return true;
  });
  int chooser_ticks = 0;
  run.press("Export All asks for the output folder", "Export All", [&](const Json&) {
    GtkFileChooser* chooser = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
        chooser = GTK_FILE_CHOOSER(it->data);
    g_list_free(windows);
    if (!chooser) return false;
    // As the user would: open the folder, give the dialog a moment, choose it.
    if (chooser_ticks++ == 0) gtk_file_chooser_set_current_folder(chooser, output.c_str());
    if (chooser_ticks < 5) return false;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return true;
  });
  run.step("the copies are exported there and the toast names the folder", [&] {
    run.probe();
    if (!has_toast(*run.page, "Exported 8 files")) return false;
    run.screenshot("workspace-double-exported.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  EXPECT_LE(most_uploading, 6u);
  // The files on disk carry their rendered names, which the table shows as output names.
  std::vector<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(drawings))
    if (entry.path().extension() == ".pdf") on_disk.push_back(entry.path().filename().string());
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> outputs = (*run.page)["outputs"].get<std::vector<std::string>>();
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(on_disk, outputs);
  std::vector<std::string> exported;
  for (const auto& entry : fs::directory_iterator(output)) exported.push_back(entry.path().filename().string());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, outputs);
  bool names_folder = false;
  for (const auto& toast : (*run.page)["toasts"])
    names_folder |= toast.get<std::string>().find("Exported 8 files" + output.string() + "Open Folder") != std::string::npos;
  EXPECT_TRUE(names_folder) << "the export toast names the folder and offers to open it";
  EXPECT_EQ((*run.page)["rows"].get<std::vector<std::string>>(), (*run.page)["outputs"].get<std::vector<std::string>>());
  XCloseDisplay(x);
}

}  // namespace
