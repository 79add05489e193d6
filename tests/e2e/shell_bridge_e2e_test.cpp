// The real GTK window and WebKit web view, driven by fixture pages on the app's scheme.
#include <gtest/gtest.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/command_handler.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/window_state.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A wasm module exporting add(i32, i32) -> i32.
const std::string kAddWasm("\0asm\1\0\0\0\1\7\1\x60\2\x7f\x7f\1\x7f\3\2\1\0\7\7\1\3add\0\0\n\x09\1\7\0\x20\0\x20\1\x6a\x0b", 41);

struct Harness {
  fs::path dir = fs::temp_directory_path() / ("shell-e2e-" + std::to_string(::getpid()));
  std::string page;
  shell::Json reported;
  bool timed_out = false;
  std::optional<int> x, y;                    // a fixed window position
  std::function<void(shell::App&)> on_ready;  // when the page calls plugin:test|ready

  Harness() {
    fs::create_directories(dir);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  }
  ~Harness() { fs::remove_all(dir); }

  shell::Context context(int width, int height) {
    shell::Context ctx;
    ctx.app_scheme = "shelltest";
    ctx.config.identifier = "com.example.shelltest";
    shell::WindowConfig w;
    w.label = "main";
    w.title = "shell test";
    w.width = width;
    w.height = height;
    w.devtools = true;  // page errors reach the test's output
    if (x && y) {
      w.x = *x;
      w.y = *y;
    }
    ctx.config.windows.push_back(w);
    ctx.app_protocol = [this](const shell::WebRequest& r) {
      shell::WebResponse out;
      if (r.path == "/module.js") {
        out.content_type = "text/javascript";
        out.body = "export const value = 42;";
      } else if (r.path == "/add.wasm") {
        out.content_type = "application/wasm";
        out.body = kAddWasm;
      } else {
        out.content_type = "text/html";
        out.body = page;
      }
      return out;
    };
    ctx.permissions = [](const shell::Call& c) -> std::optional<std::string> {
      if (c.service() == "test") return std::nullopt;
      return c.name + " not allowed";
    };
    return ctx;
  }

  shell::Service test_service() {
    shell::Service s;
    s.name = "test";
    s.op("fixture", shell::sync_op([this](shell::Call&) -> shell::Json {
      fs::path f = dir / "four.pdf";
      std::ofstream(f, std::ios::binary) << "%PDF";
      return {{"path", f.string()}};
    }));
    s.op("ready", shell::sync_op([this](shell::Call& c) -> shell::Json {
      if (on_ready) on_ready(*c.app);
      return nullptr;
    }));
    s.op("echo", shell::sync_op([](shell::Call& c) -> shell::Json { return c.arg("v"); }));
    s.op("slow", shell::async_op([](shell::Call&) -> shell::Json { return "from a worker"; }));
    s.op("emit", shell::sync_op([](shell::Call& c) -> shell::Json {
      c.app->emit("weft://test-event", {{"n", 1}});
      return nullptr;
    }));
    s.op("emit_from_worker", shell::async_op([](shell::Call& c) -> shell::Json {
      c.app->emit("weft://test-event", {{"n", 2}});
      return nullptr;
    }));
    s.op("close", shell::sync_op([](shell::Call& c) -> shell::Json {
      c.app->window(c.window)->close();
      return nullptr;
    }));
    return s;
  }

  // Runs one app until the page reports (or closes its window), at most 30 s.
  void run(int width = 800, int height = 600) {
    shell::CommandRegistry commands = host::host_commands();
    commands.add("report", shell::sync_op([this](shell::Call& c) -> shell::Json {
      reported = c.arg("results");
      c.app->exit();
      return nullptr;
    }));
    shell::Builder builder;
    builder.service(test_service())
        .service(shell::gtk::window_state_service(47))
        .command_handler(commands.handler())
        .setup([this](shell::App& app) {
          g_timeout_add_seconds(30, [](gpointer p) -> gboolean {
            auto* pair = static_cast<std::pair<Harness*, shell::App*>*>(p);
            pair->first->timed_out = true;
            pair->second->exit();
            return G_SOURCE_REMOVE;
          }, new std::pair<Harness*, shell::App*>(this, &app));
        });
    auto app = std::move(builder).build(context(width, height));
    auto error = shell::gtk::run(*app);
    ASSERT_FALSE(error) << *error;
  }
};

TEST(ShellBridge, FixturePageReachesTheHostThroughTheBridge) {
  Harness h;
  h.page = read_text(fs::path(SHELL_E2E_FIXTURES) / "bridge_page.html");
  h.run();
  ASSERT_FALSE(h.timed_out) << "the page never reported";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));

  EXPECT_EQ(r["hasBridge"], true);
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["uuid"], true);
  EXPECT_EQ(r["module"], 42);
  EXPECT_EQ(r["wasm"], 5);

  EXPECT_EQ(r["read"], shell::Json({{"ok", {37, 80, 68, 70}}}));
  EXPECT_EQ(r["size"], shell::Json({{"ok", 4}}));
  EXPECT_EQ(r["unknown"], shell::Json({{"err", "Command read_Local_file not found"}}));
  EXPECT_EQ(r["missingArg"],
            shell::Json({{"err", "invalid args `path` for command `read_local_file`: command read_local_file "
                                 "missing required key path"}}));
  EXPECT_EQ(r["wrongType"],
            shell::Json({{"err", "invalid args `path` for command `file_size`: invalid type: integer `5`, "
                                 "expected a string"}}));
  EXPECT_EQ(r["echo"], shell::Json({{"ok", "\xc3\xa9\xe2\x80\xa8\"</script>"}}));
  EXPECT_EQ(r["slow"], shell::Json({{"ok", "from a worker"}}));
  EXPECT_EQ(r["refused"], shell::Json({{"err", "plugin:other|op not allowed"}}));
  EXPECT_EQ(r["parallel"], true);
  EXPECT_EQ(r["event"], shell::Json({{"event", "weft://test-event"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(r["workerEvent"], shell::Json({{"event", "weft://test-event"}, {"payload", {{"n", 2}}}}));

  EXPECT_EQ(r["subframe"], shell::Json({{"hasBridge", false}}));
  ASSERT_TRUE(r["forged"].contains("ok"));
  EXPECT_TRUE(r["forged"]["ok"].contains("err")) << "a call without the window's token must be refused";
  EXPECT_EQ(r["innerSize"], shell::Json({800, 600}));
}

TEST(ShellWindowState, SavedOnCloseAndRestoredBeforeTheWindowShows) {
  Harness h;
  fs::path state_file = h.dir / "config" / "com.example.shelltest" / ".window-state.json";

  // First run: the page closes the window; its state is written on the way out.
  h.page = "<script>window.__WEFT__.invoke('plugin:test|close', {});</script>";
  h.run(820, 610);
  ASSERT_FALSE(h.timed_out);
  auto saved = shell::gtk::read_window_states(state_file);
  ASSERT_EQ(saved.count("main"), 1u) << read_text(state_file);
  EXPECT_EQ(saved["main"].width, 820);
  EXPECT_EQ(saved["main"].height, 610);

  // Second run: a size saved by an earlier run wins over the configured one.
  saved["main"].width = 1000;
  saved["main"].height = 700;
  ASSERT_TRUE(shell::gtk::write_window_states(state_file, saved));
  h.page = "<script>window.__WEFT__.invoke('report', {results: [innerWidth, innerHeight]});</script>";
  h.run(820, 610);
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(h.reported, shell::Json({1000, 700}));
}

TEST(ShellWebView, LocalStorageSurvivesARestart) {
  Harness h;
  h.page = "<script>localStorage.setItem('lunvar_probe', 'kept');"
           "window.__WEFT__.invoke('report', {results: 'written'});</script>";
  h.run();
  ASSERT_FALSE(h.timed_out);
  h.page = "<script>window.__WEFT__.invoke('report', {results: localStorage.getItem('lunvar_probe')});</script>";
  h.run();
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(h.reported, "kept");
}

// Drags a file from another window of this process onto the web view with the pointer,
// as a file manager would, and checks what the page hears.
struct PointerDrag {
  Display* x = nullptr;
  std::vector<std::pair<int, int>> path;  // root positions, pressed from the first to the last
  std::size_t step = 0;

  static gboolean tick(gpointer p) {
    auto* d = static_cast<PointerDrag*>(p);
    auto [px, py] = d->path[d->step];
    XTestFakeMotionEvent(d->x, -1, px, py, CurrentTime);
    if (d->step == 0) XTestFakeButtonEvent(d->x, 1, True, CurrentTime);
    if (d->step + 1 == d->path.size()) XTestFakeButtonEvent(d->x, 1, False, CurrentTime);
    XFlush(d->x);
    return ++d->step < d->path.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
};

void offer_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const char* uris[] = {"file:///drawings/sheet%20A-101.pdf", "file:///drawings/b.pdf", nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

TEST(ShellFileDrop, DroppedFilesReachThePageAsPathsAndTheViewStays) {
  Harness h;
  h.x = 300;
  h.y = 0;
  h.page = R"(<script>
    const seen = [];
    const W = window.__WEFT__;
    for (const name of ['weft://drag-enter', 'weft://drag-over', 'weft://drag-drop', 'weft://drag-leave'])
      W.listen(name, (e) => {
        if (seen[seen.length - 1] !== name) seen.push(name);
        if (name === 'weft://drag-drop')
          setTimeout(() => W.invoke('report', { results: { seen, drop: e.payload, href: location.href } }), 300);
      });
    W.invoke('plugin:test|ready', {});
  </script>)";

  GtkWidget* source = nullptr;
  PointerDrag drag;
  h.on_ready = [&](shell::App&) {
    source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(source), 200, 200);
    gtk_window_move(GTK_WINDOW(source), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(source), box);
    GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(offer_uri), nullptr);
    gtk_widget_show_all(source);
    drag.x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (int i = 0; i <= 20; ++i) drag.path.emplace_back(100 + i * 25, 100 + i * 5);
    drag.path.emplace_back(600, 200);
    drag.path.emplace_back(600, 200);
    g_timeout_add(500, [](gpointer p) -> gboolean {
      g_timeout_add(40, PointerDrag::tick, p);
      return G_SOURCE_REMOVE;
    }, &drag);
  };
  h.run();
  if (source) gtk_widget_destroy(source);
  ASSERT_FALSE(h.timed_out) << "no drop reached the page";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));
  EXPECT_EQ(r["seen"], shell::Json({"weft://drag-enter", "weft://drag-over", "weft://drag-drop"}));
  EXPECT_EQ(r["drop"]["paths"], shell::Json({"/drawings/sheet A-101.pdf", "/drawings/b.pdf"}));
  EXPECT_TRUE(r["drop"]["position"].contains("x"));
  EXPECT_EQ(r["href"], "shelltest://localhost/index.html") << "a drop must not navigate the view";
}

}  // namespace
