// Measures the host's hot paths; prints figures, asserts nothing.
//   lunvar_host_bench            (run under a display for the first-paint figure)
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/local_file_commands.h"
#include "lunvar_assets.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/serve/serve_request.h"
#include "tests/unit/fake_reply_sink.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void bench_read_local_file() {
  constexpr std::size_t kSize = 20 * 1000 * 1000;
  fs::path file = fs::temp_directory_path() / ("bench-20mb-" + std::to_string(::getpid()));
  std::vector<std::uint8_t> data(kSize);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());

  // Encoding alone.
  double best_encode = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t0 = Clock::now();
    std::string text = host::encode_byte_array(data);
    best_encode = std::min(best_encode, ms_since(t0));
  }

  // The whole command as the bridge runs it: argument, blocking read, encoding, reply.
  shell::Builder builder;
  builder.command_handler(host::host_commands().handler());
  shell::Context ctx;
  ctx.permissions = [](const shell::Call&) { return std::optional<std::string>(); };  // the call's own cost only
  auto app = std::move(builder).build(std::move(ctx));
  double best_command = 1e9;
  std::size_t reply_size = 0;
  for (int i = 0; i < 5; ++i) {
    auto sink = std::make_shared<FakeReplySink>();
    shell::Call call;
    call.name = "read_local_file";
    call.args = {{"path", file.string()}};
    call.responder = shell::Responder(sink);
    auto t0 = Clock::now();
    app->handle(std::move(call));
    sink->wait();
    best_command = std::min(best_command, ms_since(t0));
    reply_size = sink->first().wire_text().size();
  }
  fs::remove(file);
  std::printf("read_local_file, 20 MB: encoding %.1f ms (%.0f MB/s); whole command %.1f ms (%.0f MB/s); reply %.1f MB\n",
              best_encode, kSize / 1e3 / best_encode, best_command, kSize / 1e3 / best_command, reply_size / 1e6);
}

void bench_main_module() {
  const auto& index = lunvar_assets();
  auto page = shell::serve::serve_request(index, "/index.html");
  std::string html(page.body.begin(), page.body.end());
  std::smatch m;
  if (!std::regex_search(html, m, std::regex("src=\"(/assets/[^\"]+\\.js)\""))) {
    std::printf("main module: not found in index.html\n");
    return;
  }
  std::string key = m[1];
  constexpr int kRounds = 50;
  double total = 0, best = 1e9;
  std::size_t size = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    auto r = shell::serve::serve_request(index, key);
    double t = ms_since(t0);
    total += t;
    best = std::min(best, t);
    size = r.body.size();
  }
  std::printf("main module %s (%.2f MB decompressed): mean %.2f ms, best %.2f ms per request\n", key.c_str(),
              size / 1e6, total / kRounds, best);
}

void bench_first_paint(Clock::time_point process_start) {
  if (!getenv("DISPLAY")) {
    std::printf("first paint: skipped (no display)\n");
    return;
  }
  fs::path home = fs::temp_directory_path() / ("bench-home-" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  double painted_at = -1;
  shell::CommandRegistry commands = host::host_commands();
  commands.add("bench_painted", shell::sync_op([&](shell::Call& c) -> shell::Json {
    painted_at = ms_since(process_start);
    c.app->exit();
    return nullptr;
  }));
  shell::Builder builder;
  static Clock::time_point start;
  start = process_start;
  builder.command_handler(commands.handler()).setup([](shell::App& app) {
    std::printf("  window created, start-up hook at %.0f ms\n", ms_since(start));
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(app.windows()[0]->native_window()));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](GtkWidget*, int ev, gpointer) {
      std::printf("  load event %d at %.0f ms\n", ev, ms_since(start));
    }), nullptr);
    // Two animation frames after the load event the page has been painted.
    g_timeout_add(5, [](gpointer p) -> gboolean {
      static_cast<shell::App*>(p)->emit("bench", nullptr);
      for (shell::Window* w : static_cast<shell::App*>(p)->windows())
        w->eval("if(document.readyState==='complete'&&!window.__benchSent){window.__benchSent=1;"
                "requestAnimationFrame(()=>requestAnimationFrame(()=>window.__WEFT__.invoke('bench_painted',{})));}");
      return G_SOURCE_CONTINUE;
    }, &app);
  });
  auto ctx = lunvar::generate_context();
  std::printf("  context built at %.0f ms\n", ms_since(start));
  gtk_init_check(nullptr, nullptr);
  std::printf("  toolkit up at %.0f ms\n", ms_since(start));
  auto app = std::move(builder).build(std::move(ctx));
  shell::gtk::run(*app);
  fs::remove_all(home);
  std::printf("start to first paint of index.html under this display: %.0f ms\n", painted_at);
}

}  // namespace

int main() {
  auto process_start = Clock::now();
  bench_first_paint(process_start);
  bench_main_module();
  bench_read_local_file();
  return 0;
}
