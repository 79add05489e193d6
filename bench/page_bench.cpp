// Runs a built page of the interface in the program's own kind of window (the shell's WebKitGTK
// window with its settings, the real bridge and services) and prints the figures the page
// reports. The page may ask the host to time `qpdf` on one of its documents, so that both are
// measured side by side in one run, and for a folder to write into.
//   xvfb-run -a build/bench/page_bench SITE_FOLDER 'bench/rotateBench.html?pdf=...'
#include <glib.h>

#include <chrono>
#include <cstdio>

#include "shell/core/operation.h"
#include "tests/e2e/services_harness.h"

int main(int argc, char** argv) {
  using namespace services_e2e;
  if (argc < 3 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "usage (under an X display): page_bench SITE_FOLDER START_PAGE\n");
    return 2;
  }
  const std::string site = argv[1];
  const std::string start = argv[2];
  TempHome home;
  const std::string out = (fs::path(home.dir()) / "out").string();
  const std::string scratch = (fs::path(home.dir()) / "qpdf-out.pdf").string();
  fs::create_directories(out);
  shell::Json figures;
  bool done = false;
  PageRun run;
  run.site_folder = site;
  auto query = start.find('?');
  run.start_page = start.substr(0, query);
  run.query = query == std::string::npos ? "" : start.substr(query);
  run.limit = std::chrono::seconds(900);
  run.commands = [&](shell::CommandRegistry& c) {
    c.add("bench_info", shell::sync_op([&](shell::Call&) -> shell::Json { return {{"outFolder", out}}; }));
    // `qpdf --rotate=+90` on a document of the site, timed from start to exit.
    c.add("bench_qpdf", shell::blocking_op([&](shell::Call& call) -> shell::Json {
      std::string name = call.string_arg("name");
      if (name.find('/') != std::string::npos) throw shell::CommandError("a bare file name");
      std::string source = site + "/bench-pdf/" + name;
      const char* args[] = {"qpdf", "--rotate=+90", source.c_str(), scratch.c_str(), nullptr};
      gint status = 0;
      GError* error = nullptr;
      auto t0 = std::chrono::steady_clock::now();
      bool ran = g_spawn_sync(nullptr, const_cast<char**>(args), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                              nullptr, nullptr, &status, &error);
      auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        std::string why = error ? error->message : "qpdf failed";
        g_clear_error(&error);
        throw shell::CommandError(why);
      }
      return ms;
    }));
    c.add("bench_report", shell::sync_op([&](shell::Call& call) -> shell::Json {
      figures = call.args;
      done = true;
      return nullptr;
    }));
  };
  run.tick = [&](shell::App&) { return !done; };
  if (auto error = run_page(run)) {
    std::fprintf(stderr, "bench failed: %s\n", error->c_str());
    return 1;
  }
  std::printf("%s\n", figures.dump().c_str());
  return figures.contains("error") ? 1 : 0;
}
