#pragma once
// Runs a shell app in a real GTK window and WebKit web view with a fixture page on the
// app's scheme; the page reports back through the "report" command.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "host/command_handler.h"
#include "loop_timer.h"
#include "private_display.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "shell/gtk/window_state.h"
#include "shell/services/fs/base64.h"

namespace shell_e2e {

namespace fs = std::filesystem;

using e2e::use_private_display;

inline std::string read_text(const fs::path& p) {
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
  std::function<void(const std::string&)> on_token;  // when the page asks for the token
  int hits = 0;
  std::vector<std::string> opened;  // targets the stand-in open service was given
  std::string start_query;  // appended to the first page's address
  std::mutex foreign_lock;
  std::string foreign_page;  // served for hosts other than "localhost"
  int foreign_requests = 0;
  shell::ExtraCertificate extra_certificate;  // trusted by the web view beside the system's
  shell::Json plugins = shell::Json::object();  // the services' settings (the open scope)
  shell::AssetProtocolConfig local_files;      // what the local-file protocol may serve

  Harness() {
    use_private_display();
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
    w.url = "index.html" + start_query;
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
      } else if (r.path == "/worker.js") {
        // A module worker with a static and a dynamic import, as the interface's workers have.
        out.content_type = "text/javascript";
        out.body = "import { value } from '/module.js';\n"
                   "const later = await import('/module.js');\n"
                   "postMessage(value + later.value);\n";
      } else if (r.path == "/add.wasm") {
        out.content_type = "application/wasm";
        out.body = kAddWasm;
      } else if (!r.uri.starts_with("shelltest://localhost/")) {
        // Another host on the app's scheme: a foreign origin the web view treats as secure.
        std::lock_guard g(foreign_lock);
        ++foreign_requests;
        out.content_type = "text/html";
        out.body = foreign_page;
      } else {
        out.content_type = "text/html";
        out.body = page;
      }
      return out;
    };
    ctx.extra_certificate = extra_certificate;
    ctx.config.plugins = plugins;
    ctx.config.asset_protocol = local_files;
    // The app's own pages may call the test service and the host's commands.
    ctx.permissions = [](const shell::Call& c) -> std::optional<std::string> {
      bool own = c.app && c.origin == c.app->origin();
      if (own && (c.service() == "test" || c.service() == "shell" || !c.name.starts_with("plugin:")))
        return std::nullopt;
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
    // What each argument arrived as: bytes as their base64 and size, anything else as itself.
    s.op("bytes", shell::sync_op([](shell::Call& c) -> shell::Json {
      shell::Json out = shell::Json::object();
      for (const auto& [name, value] : c.args.items()) {
        if (!value.is_binary()) {
          out[name] = value;
          continue;
        }
        const auto& b = value.get_binary();
        out[name] = {{"size", b.size()},
                     {"base64", shell::services::base64_encode({reinterpret_cast<const char*>(b.data()), b.size()})}};
      }
      return out;
    }));
    // The window's token, for pages that show it is of no use outside the bridge.
    s.op("token", shell::sync_op([this](shell::Call& c) -> shell::Json {
      auto* w = dynamic_cast<shell::gtk::WebWindow*>(c.app->window(c.window));
      if (w && on_token) on_token(w->token());
      return w ? shell::Json(w->token()) : shell::Json(nullptr);
    }));
    // Counts calls that must never arrive.
    s.op("hit", shell::sync_op([this](shell::Call&) -> shell::Json {
      ++hits;
      return nullptr;
    }));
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

  // Stands in for the open service: records what would be handed to the system's opener.
  shell::Service opener_service() {
    shell::Service s;
    s.name = "shell";
    s.op("open", shell::sync_op([this](shell::Call& c) -> shell::Json {
      opened.push_back(c.string_arg("path"));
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
    e2e::LoopTimer limit;
    shell::Builder builder;
    builder.service(test_service())
        .service(opener_service())
        .service(shell::gtk::window_state_service(47))
        .command_handler(commands.handler())
        .setup([this, &limit](shell::App& app) {
          limit.start(30 * 1000, [this, &app] {
            timed_out = true;
            app.exit();
            return false;
          });
        });
    auto app = std::move(builder).build(context(width, height));
    auto error = shell::gtk::run(*app);
    limit.stop();  // before the app goes: a later run must not see it fire
    ASSERT_FALSE(error) << *error;
  }
};

}  // namespace shell_e2e
