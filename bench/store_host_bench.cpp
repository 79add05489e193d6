// The local store through the program's SQL service: the interface's store benchmark page
// inserts session files one by one and lists them, in the program's own window, over a fresh
// configuration folder. Run under a display: xvfb-run -a build/bench/store_host_bench [files] [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/store_run.h"

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!std::getenv("DISPLAY")) {
    std::fputs("needs an X display (run under xvfb-run)\n", stderr);
    return 2;
  }
  store_e2e::TempHome home;
  auto run = store_e2e::run_app(STORE_E2E_APP, "bench",
                                "&files=" + std::to_string(files) + "&rounds=" + std::to_string(rounds));
  if (run.exit_code != 0 || !run.report || !(*run.report)["ok"].get<bool>()) {
    std::fprintf(stderr, "benchmark failed (exit %d):\n%s\n", run.exit_code,
                 run.report ? run.report->dump().c_str() : run.output.c_str());
    return 1;
  }
  const auto& result = (*run.report)["result"];
  int round = 0;
  for (const auto& r : result["rounds"]) {
    const double insert = r["insertMs"].get<double>(), list = r["listMs"].get<double>();
    std::printf("host store, round %d: open %.0f ms, insert %d files %.0f ms, list %.0f ms (%d listed), "
                "insert+list %.0f ms\n",
                ++round, r["openMs"].get<double>(), r["files"].get<int>(), insert, list, r["listed"].get<int>(),
                insert + list);
  }
  std::printf("%d bare SQL calls (SELECT 1) over the bridge: %.0f ms\n", files, result["selectOneMs"].get<double>());
  std::printf("rows left behind: %d\n", result["remaining"].get<int>());
  return 0;
}
