// Bridge figures in the real web view: median round trip of a no-op host command and of a
// no-op service call (through the permission check), median of one SQL INSERT through the
// bridge, and 1,000 INSERTs in sequence (WAL journal, as the interface sets it up).
//   xvfb-run -a build/bench/bridge_bench
#include <cstdio>

#include "tests/e2e/services_harness.h"

int main() {
  using namespace services_e2e;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (run under xvfb-run)\n");
    return 2;
  }
  TempHome home;
  shell::Json figures;
  bool done = false;
  PageRun run;
  run.script_file = BRIDGE_BENCH_JS;
  run.limit = std::chrono::seconds(120);
  run.commands = [&](shell::CommandRegistry& c) {
    c.add("bench_noop", shell::sync_op([](shell::Call&) -> shell::Json { return nullptr; }));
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
  std::printf("%s\n", figures.dump(2).c_str());
  return figures.contains("error") ? 1 : 0;
}
