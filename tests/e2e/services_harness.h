#pragma once
// Runs a test page in a real WebKitGTK window with the shell's services and the built-in
// permission set: the page is served from the app's own origin, calls the bridge, and
// reports back through host commands. Used by the services end-to-end test and the
// bridge benchmark.
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "acl_grants.h"
#include "private_display.h"
#include "scratch_home.h"
#include "shell/acl/gate.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/services/services.h"

namespace services_e2e {

namespace fs = std::filesystem;

struct TempHome : e2e::TempHome {
  TempHome() : e2e::TempHome("services-e2e") {}
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PageRun {
  std::string script_file;  // served as /page.js
  std::string query;        // appended to the start address
  // When set, the app's origin serves this folder's files instead (a built interface), and
  // the window starts at `start_page`.
  std::string site_folder;
  std::string start_page = "index.html";
  std::chrono::seconds limit{60};
  // Extra host commands for the page (reporting, asking the host to act).
  std::function<void(shell::CommandRegistry&)> commands;
  // Called every 50 ms on the main thread; return false to end the run.
  std::function<bool(shell::App&)> tick;
  // Called once on the main thread when the window exists, before the page has loaded.
  std::function<void(shell::App&)> ready;
};

inline shell::Context test_context(const std::string& script) {
  shell::Context ctx;
  ctx.app_scheme = "lunvar";
  ctx.config.product_name = "Lunvar";
  ctx.config.version = "0.6.1";
  ctx.config.identifier = "com.example.services-e2e";
  shell::WindowConfig w;
  w.label = "main";
  w.title = "services";
  w.width = 800;
  w.height = 600;
  ctx.config.windows.push_back(w);
  ctx.config.asset_protocol = {false, {"**"}, {}, false};
  ctx.config.plugins = {{"shell", {{"open", "^(/.+|https://([a-z0-9-]+\\.)?localhost(/.*)?)$"}}}};
  ctx.permissions = shell::acl::make_permission_check(lunvar::acl::grant_table());
  ctx.app_protocol = [script](const shell::WebRequest& req) {
    shell::WebResponse r;
    if (req.path == "/page.js") {
      r.content_type = "text/javascript";
      r.body = script;
    } else {
      r.content_type = "text/html";
      r.body = "<!doctype html><html><head><title>services</title></head>"
               "<body><script type=\"module\" src=\"/page.js\"></script></body></html>";
    }
    return r;
  };
  return ctx;
}

// Serves a folder's files by path; for benchmarks, which trust the folder they are given.
inline shell::SchemeHandler site_files(const std::string& folder) {
  return [folder](const shell::WebRequest& req) {
    shell::WebResponse r;
    std::string path = req.path.substr(0, req.path.find_first_of("?#"));
    if (path.find("..") != std::string::npos || !fs::is_regular_file(folder + path)) {
      r.status = 404;
      return r;
    }
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".wasm", "application/wasm"}, {".css", "text/css"}, {".pdf", "application/pdf"}};
    r.content_type = "application/octet-stream";
    for (auto [ext, type] : types)
      if (path.ends_with(ext)) r.content_type = type;
    std::ifstream in(folder + path, std::ios::binary);
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  };
}

// Runs the page until `tick` says stop or the time limit passes; an error text when the
// window could not run or the limit was reached.
inline std::optional<std::string> run_page(PageRun run) {
  shell::Context ctx = test_context(run.script_file.empty() ? "" : slurp(run.script_file));
  ctx.config.windows[0].url = run.start_page + run.query;
  if (!run.site_folder.empty()) ctx.app_protocol = site_files(run.site_folder);
  shell::Builder builder;
  for (auto& s : shell::services::core_services()) builder.service(std::move(s));
  builder.service(shell::services::shell_service())
      .service(shell::services::fs_service())
      .service(shell::services::os_service())
      .service(shell::services::sql_service())
      .service(shell::services::dialog_service());
  shell::CommandRegistry commands;
  if (run.commands) run.commands(commands);
  builder.command_handler(commands.handler());

  std::optional<std::string> failure;
  const auto deadline = std::chrono::steady_clock::now() + run.limit;
  std::function<bool()> tick;
  builder.setup([&](shell::App& app) {
    if (run.ready) run.ready(app);
    tick = [&]() -> bool {
      if (std::chrono::steady_clock::now() > deadline) {
        failure = "the page did not finish in time";
        app.exit();
        return false;
      }
      if (!run.tick(app)) {
        app.exit();
        return false;
      }
      return true;
    };
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &tick);
  });
  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(ctx));
  if (auto error = shell::gtk::run(*app)) return error;
  return failure;
}

}  // namespace services_e2e
