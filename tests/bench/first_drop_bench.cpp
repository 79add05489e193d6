// The first drop in the program's own window, as the road makes it: twenty drawings dragged
// from another window with the real pointer onto the empty state, under a window manager,
// against the service double at the build's own address; prints figures, asserts nothing.
//   cd build-test/tests && taskset -c CORES ./lunvar_first_drop_bench [rounds]
// (its own virtual display; from the build folder of the tests, where the fixtures are found;
// alone on the double's port; pinned cores narrow the spread on a busy machine)
// Each round starts the program in a fresh home. A 20 ms timer in the page measures how late
// the interface thread let it fire; the figure is the longest lateness from the drop until
// all twenty are processed. Beside it, in the same round: the longest lateness before the
// drop (from the page's start to the drop: what the start and anything done while idle
// cost), the longest in the two idle seconds after all are processed (the floor: the timer's
// own noise on this machine with the program idle), and the time from the drop to twenty rows
// in the page. LUNVAR_BENCH_VERBOSE=1 lists every lateness over 25 ms by its time from the
// drop; LUNVAR_BENCH_SHOTS=folder keeps a screenshot of each round's first rows.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/private_display.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ProgramRun;
using shell::Json;

// At the page's start, before the interface's modules: the token as an earlier version left
// it, the timer, and the moments the drop was taken (the overlay gone after it showed) and
// twenty rows were first in the page.
constexpr const char* kPageStart = R"JS(
localStorage.setItem('lunvar_token', 'service-double-token');
(() => {
  let last = performance.now();
  window.__benchGaps = [];
  window.__benchWorst = 0;
  setInterval(() => {
    const now = performance.now();
    const late = now - last - 20;
    last = now;
    window.__benchWorst = Math.max(window.__benchWorst, late);
    if (late > 25) window.__benchGaps.push([Math.round(now), Math.round(late)]);
  }, 20);
  let overlay = false;
  const watch = new MutationObserver(() => {
    const shown = !!document.querySelector('[data-drop-overlay]');
    if (shown) overlay = true;
    else if (overlay && window.__benchDropAt === undefined) window.__benchDropAt = performance.now();
    if (window.__benchRowsAt === undefined && document.querySelectorAll('[data-row-id]').length >= 20) {
      window.__benchRowsAt = performance.now();
      watch.disconnect();
    }
  });
  watch.observe(document, { childList: true, subtree: true });
})();
)JS";

const std::string kProbe = e2e::workspace_probe("", R"JS(
    now: performance.now(),
    gaps: window.__benchGaps.splice(0),
    worst: (() => { const w = window.__benchWorst; window.__benchWorst = 0; return w; })(),
    dropAt: window.__benchDropAt ?? null,
    rowsAt: window.__benchRowsAt ?? null,
)JS");

struct Round {
  double before = 0, after = 0, idle = 0, to_rows = -1, to_processed = 0;
  std::vector<std::pair<double, double>> gaps;  // (page time, lateness)
  bool ok = false;
};

size_t count_of(const Json& list, const char* value) {
  return size_t(std::count(list.begin(), list.end(), Json(value)));
}

Round run_round(Display* x, int number) {
  Round round;
  e2e::TempHome home("lunvar-first-drop-bench");
  e2e::without_session_bus(home);
  std::vector<std::string> names;
  for (int i = 1; i <= 19; ++i) names.push_back("A-" + std::to_string(100 + i) + ".pdf");
  names.push_back("S-201-turned.pdf");
  e2e::offer_drawings(home, names);

  ProgramRun run(x, kProbe);
  run.page_start_script = kPageStart;
  // Every lateness the page reported, and the worst in each probe's span with its end.
  std::vector<std::pair<double, double>> gaps;
  std::vector<std::pair<double, double>> worst;
  const auto take = [&](const Json& p) {
    for (const auto& g : p["gaps"]) gaps.emplace_back(g[0].get<double>(), g[1].get<double>());
    worst.emplace_back(p["now"].get<double>(), p["worst"].get<double>());
  };
  run.step("the list starts empty", [&] {
    run.probe();
    if (!run.page || !(*run.page)["empty"].get<bool>()) return false;
    take(*run.page);
    return true;
  });
  run.drag_files_onto_empty_state("first-drop");
  Clock::time_point dropped{}, processed{};
  bool shot = false;
  run.step("twenty are listed and processed", [&] {
    if (dropped == Clock::time_point{}) dropped = Clock::now();
    run.probe();
    const Json& p = *run.page;
    take(p);
    if (!shot && p["rows"].size() >= 20) {
      shot = true;
      if (const char* shots = std::getenv("LUNVAR_BENCH_SHOTS"))
        run.screenshot((fs::path(shots) / ("first-drop-" + std::to_string(number) + ".png")).string());
    }
    if (p["statuses"].size() < 20 || count_of(p["statuses"], "completed") < 20) return false;
    processed = Clock::now();
    return true;
  });
  run.step("two idle seconds", [&, ticks = 0]() mutable {
    run.probe();
    take(*run.page);
    return ++ticks >= 20;
  });
  run.time_limit = std::chrono::seconds(120);
  run.run();
  if (!run.failure.empty() || !run.page || (*run.page)["dropAt"].is_null()) {
    std::printf("  round %d failed: %s\n", number, run.failure.c_str());
    return round;
  }
  const double drop_at = (*run.page)["dropAt"].get<double>();
  const double done_at = worst.size() > 20 ? worst[worst.size() - 21].first : drop_at;
  // A probe's worst covers the time since the one before it: spans that end before the drop
  // are the start's, spans after all were processed the idle floor's.
  for (size_t i = 0; i < worst.size(); ++i) {
    const auto [end, late] = worst[i];
    const double start = i > 0 ? worst[i - 1].first : 0;
    if (end <= drop_at) round.before = std::max(round.before, late);
    else if (start >= done_at) round.idle = std::max(round.idle, late);
    else round.after = std::max(round.after, late);
  }
  if (!(*run.page)["rowsAt"].is_null()) round.to_rows = (*run.page)["rowsAt"].get<double>() - drop_at;
  round.to_processed = std::chrono::duration<double>(processed - dropped).count();
  for (const auto& [at, late] : gaps) round.gaps.emplace_back(at - drop_at, late);
  round.ok = true;
  return round;
}

std::array<double, 3> stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) return std::printf("first drop: skipped (no display)\n"), 0;
  if (lunvar::generate_context().extra_certificate.pem.empty())
    return std::printf("first drop: skipped (built without the double's certificate)\n"), 0;
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  Display* x = XOpenDisplay(nullptr);
  if (!x || !e2e::start_window_manager(x)) return std::printf("first drop: no display or window manager\n"), 1;
  const bool verbose = std::getenv("LUNVAR_BENCH_VERBOSE");
  std::vector<double> after, before, idle, to_rows;
  for (int i = 1; i <= rounds; ++i) {
    const Round r = run_round(x, i);
    if (!r.ok) continue;
    after.push_back(r.after), before.push_back(r.before), idle.push_back(r.idle), to_rows.push_back(r.to_rows);
    std::printf("  round %d: longest stall after the drop %.0f ms; before it %.0f ms; idle after %.0f ms; "
                "twenty rows %.0f ms after the drop; all processed in %.1f s\n",
                i, r.after, r.before, r.idle, r.to_rows, r.to_processed);
    if (verbose)
      for (const auto& [at, late] : r.gaps) std::printf("    %+7.0f ms: %.0f ms late\n", at, late);
    std::fflush(stdout);
  }
  XCloseDisplay(x);
  if (after.empty()) return 1;
  const auto a = stats(after), b = stats(before), f = stats(idle), rows = stats(to_rows);
  std::printf("longest interface-thread stall from the drop of 20 drawings to all processed (lateness of a 20 ms "
              "timer), min/median/max of %zu: %.0f/%.0f/%.0f ms; floor (the same timer, idle after): "
              "%.0f/%.0f/%.0f ms; ratio %.1fx of the medians\n",
              after.size(), a[0], a[1], a[2], f[0], f[1], f[2], a[1] / std::max(1.0, f[1]));
  std::printf("before the drop (start, and what runs while idle): %.0f/%.0f/%.0f ms; from the drop to twenty rows "
              "in the page: %.0f/%.0f/%.0f ms\n",
              b[0], b[1], b[2], rows[0], rows[1], rows[2]);
  return 0;
}
