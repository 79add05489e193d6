// The first drop in the program's own window, as the road makes it: twenty drawings dragged
// from another window with the real pointer onto the empty state, under a window manager,
// against the service double at the build's own address; prints figures, asserts nothing.
//   cd build-test/tests && taskset -c CORES ./lunvar_first_drop_bench [rounds]
// (its own virtual display; from the build folder of the tests, where the fixtures are found;
// alone on the double's port; pinned cores narrow the spread on a busy machine)
// Each round starts the program in a fresh home. A 20 ms timer in the page measures how late
// the interface thread let it fire; the figure is the longest lateness from the drop until
// all twenty are processed. Beside it, in the same round: the longest lateness while idle
// before the drop (from the first drawing of the empty state: what is done ahead then), the
// longest in the two idle seconds after all are processed (the floor: the timer's own noise
// on this machine with the program idle), and the times from the drop to the first rows
// shown and to twenty rows in the page. LUNVAR_BENCH_VERBOSE=1 lists every lateness over 25 ms by its time from the drop;
// LUNVAR_BENCH_SHOTS=folder keeps a screenshot of each round's first rows;
// LUNVAR_BENCH_PROFILE=1 adds the page's long tasks, its measures and the style rules
// inserted (LUNVAR_BENCH_RULES=1: each rule inserted after the drop).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
// it, the timer, and the moments the drop was taken (the overlay gone after it showed), the
// first rows were shown and all twenty were in the page.
constexpr const char* kPageStart = R"JS(
localStorage.setItem('lunvar_token', 'service-double-token');
(() => {
  let last = performance.now();
  window.__benchLate = [];
  setInterval(() => {
    const now = performance.now();
    const late = now - last - 20;
    last = now;
    if (late > 2) window.__benchLate.push([Math.round(now), Math.round(late)]);
  }, 20);
  let overlay = false;
  const watch = new MutationObserver(() => {
    if (window.__benchEmptyAt === undefined && document.querySelector('[data-empty-state]'))
      window.__benchEmptyAt = performance.now();
    const shown = !!document.querySelector('[data-drop-overlay]');
    if (shown) overlay = true;
    else if (overlay && window.__benchDropAt === undefined) window.__benchDropAt = performance.now();
    const rows = document.querySelectorAll('[data-row-id]').length;
    // Rows are shown once the empty state no longer covers them.
    const rowsShown = rows > 0 && !document.querySelector('[data-empty-state]');
    if (window.__benchFirstRowsAt === undefined && rowsShown) window.__benchFirstRowsAt = performance.now();
    if (window.__benchRowsAt === undefined && rows >= 20) window.__benchRowsAt = performance.now();
    if (window.__benchRowsAt !== undefined && window.__benchFirstRowsAt !== undefined) watch.disconnect();
  });
  watch.observe(document, { childList: true, subtree: true });
})();
)JS";

// With LUNVAR_BENCH_PROFILE: every task of the page's own callbacks (frames, timers, the
// scheduler's messages) over 4 ms, the rules inserted into style sheets with the time they
// took, and the page's own measures, each by its start in the page's time.
constexpr const char* kProfile = R"JS(
(() => {
  const tasks = (window.__benchTasks = []);
  const timed = (kind, fn) => function (...args) {
    const t0 = performance.now();
    try { return fn.apply(this, args); } finally {
      const t = performance.now() - t0;
      if (t > 4) tasks.push([Math.round(t0), Math.round(t), kind + ' ' + (fn.name || '?')]);
    }
  };
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = (fn) => raf.call(window, timed('frame', fn));
  const later = window.setTimeout;
  window.setTimeout = (fn, ...rest) => later.call(window, typeof fn === 'function' ? timed('timer', fn) : fn, ...rest);
  const port = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    set(fn) { port.set.call(this, fn && timed('message', fn)); }, get() { return port.get.call(this); },
  });
  // The engine's own work after each frame's callbacks (style, layout, paint): from the
  // frame's callbacks to the first task after them.
  const ping = new MessageChannel();
  let frameAt = 0;
  ping.port1.onmessage = () => {
    const t = performance.now() - frameAt;
    if (t > 4) tasks.push([Math.round(frameAt), Math.round(t), 'rendering']);
  };
  const everyFrame = (at) => {
    frameAt = performance.now();
    ping.port2.postMessage(0);
    raf.call(window, everyFrame);
  };
  raf.call(window, everyFrame);
  const insert = CSSStyleSheet.prototype.insertRule;
  window.__benchRules = [];
  CSSStyleSheet.prototype.insertRule = function (...args) {
    const t0 = performance.now();
    try { return insert.apply(this, args); } finally { window.__benchRules.push([t0, performance.now() - t0, String(args[0]).slice(0, 90)]); }
  };
})();
)JS";

const std::string kProbe = e2e::workspace_probe("", R"JS(
    now: performance.now(),
    late: window.__benchLate,
    dropAt: window.__benchDropAt ?? null,
    emptyAt: window.__benchEmptyAt ?? 0,
    rowsAt: window.__benchRowsAt ?? null,
    firstRowsAt: window.__benchFirstRowsAt ?? null,
    tasks: window.__benchTasks ?? [],
    rules: window.__benchRules ?? [],
    measures: performance.getEntriesByType('measure').map((e) => [Math.round(e.startTime), Math.round(e.duration), e.name]),
)JS");

struct Round {
  double before = 0, after = 0, idle = 0, to_first_rows = -1, to_rows = -1, to_processed = 0;
  std::vector<std::pair<double, double>> gaps;  // (page time, lateness)
  std::vector<std::pair<double, std::string>> profile;  // (page time, what)
  std::vector<std::pair<std::string, double>> cpu;  // CPU seconds from the drop to all processed, by process
  bool ok = false;
};

// CPU seconds used so far by this process and each kind of process it started, by name.
std::map<std::string, double> cpu_by_process() {
  std::map<long, long> parent;
  std::map<long, std::pair<std::string, double>> seen;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    std::getline(in, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    long ppid = 0;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(line.c_str() + close + 1, " %*c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ppid, &utime,
                    &stime) != 3)
      continue;
    parent[std::stol(name)] = ppid;
    seen[std::stol(name)] = {line.substr(open + 1, close - open - 1), (utime + stime) / tick};
  }
  std::map<std::string, double> cpu;
  for (const auto& [pid, what] : seen) {
    long p = pid;
    while (p > 1 && p != getpid()) p = parent.count(p) ? parent[p] : 0;
    if (p == getpid()) cpu[what.first] += what.second;
  }
  return cpu;
}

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
  const bool profiling = std::getenv("LUNVAR_BENCH_PROFILE");
  run.page_start_script = std::string(kPageStart) + (profiling ? kProfile : "");
  run.step("the list starts empty", [&] {
    run.probe();
    return run.page && (*run.page)["empty"].get<bool>();
  });
  run.drag_files_onto_empty_state("first-drop");
  Clock::time_point dropped{}, processed{};
  std::map<std::string, double> cpu_at_drop, cpu_at_done;
  bool shot = false;
  run.step("twenty are listed and processed", [&] {
    if (dropped == Clock::time_point{}) dropped = Clock::now(), cpu_at_drop = cpu_by_process();
    run.probe();
    const Json& p = *run.page;
    if (!shot && p["rows"].size() >= 20) {
      shot = true;
      if (const char* shots = std::getenv("LUNVAR_BENCH_SHOTS"))
        run.screenshot((fs::path(shots) / ("first-drop-" + std::to_string(number) + ".png")).string());
    }
    if (p["statuses"].size() < 20 || count_of(p["statuses"], "completed") < 20) return false;
    processed = Clock::now();
    return true;
  });
  double done_at = 0;
  run.step("two idle seconds", [&, ticks = 0]() mutable {
    run.probe();
    if (ticks == 0) done_at = (*run.page)["now"].get<double>(), cpu_at_done = cpu_by_process();
    return ++ticks >= 20;
  });
  run.time_limit = std::chrono::seconds(120);
  run.run();
  if (!run.failure.empty() || !run.page || (*run.page)["dropAt"].is_null()) {
    std::printf("  round %d failed: %s\n", number, run.failure.c_str());
    return round;
  }
  const double drop_at = (*run.page)["dropAt"].get<double>();
  // The page keeps everything it measured; its last report has all of it.
  const Json& p = *run.page;
  for (const auto& l : p["late"]) {
    const double at = l[0].get<double>(), late = l[1].get<double>();
    // Lateness that began before the empty state was drawn is the start's.
    if (at - late - 20 < p["emptyAt"].get<double>()) continue;
    double& into = at <= drop_at ? round.before : at > done_at ? round.idle : round.after;
    into = std::max(into, late);
    if (late > 25) round.gaps.emplace_back(at - drop_at, late);
  }
  std::vector<std::pair<double, std::string>> profile;
  for (const auto& t : p["tasks"])
    profile.emplace_back(t[0].get<double>(), std::to_string(t[1].get<int>()) + " ms " + t[2].get<std::string>());
  for (const auto& m : p["measures"])
    profile.emplace_back(m[0].get<double>(), std::to_string(m[1].get<int>()) + " ms measure " + m[2].get<std::string>());
  if (!p["rowsAt"].is_null()) round.to_rows = p["rowsAt"].get<double>() - drop_at;
  if (!p["firstRowsAt"].is_null()) round.to_first_rows = p["firstRowsAt"].get<double>() - drop_at;
  round.to_processed = std::chrono::duration<double>(processed - dropped).count();
  // Rules inserted, by the 50 ms they fall in.
  std::map<long, std::pair<int, double>> inserted;
  for (const auto& r : p["rules"]) {
    if (std::getenv("LUNVAR_BENCH_RULES") && r[0].get<double>() > drop_at)
      std::printf("    rule at %+.0f ms: %s\n", r[0].get<double>() - drop_at, r[2].get<std::string>().c_str());
    auto& bucket = inserted[long(std::floor((r[0].get<double>() - drop_at) / 50))];
    ++bucket.first, bucket.second += r[1].get<double>();
  }
  for (const auto& [bucket, n] : inserted)
    profile.emplace_back(drop_at + bucket * 50.0, std::to_string(n.first) + " rules inserted, " +
                                                      std::to_string(int(n.second)) + " ms");
  for (auto& [at, what] : profile) round.profile.emplace_back(at - drop_at, what);
  for (const auto& [name, seconds] : cpu_at_done)
    round.cpu.emplace_back(name, seconds - (cpu_at_drop.count(name) ? cpu_at_drop[name] : 0));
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
  std::vector<double> after, before, idle, to_first_rows, to_rows;
  for (int i = 1; i <= rounds; ++i) {
    const Round r = run_round(x, i);
    if (!r.ok) continue;
    after.push_back(r.after), before.push_back(r.before), idle.push_back(r.idle);
    to_first_rows.push_back(r.to_first_rows), to_rows.push_back(r.to_rows);
    std::printf("  round %d: longest stall after the drop %.0f ms; while idle before it %.0f ms; idle after %.0f ms; "
                "first rows %.0f ms and twenty rows %.0f ms after the drop; all processed in %.1f s\n",
                i, r.after, r.before, r.idle, r.to_first_rows, r.to_rows, r.to_processed);
    if (verbose) {
      std::printf("    CPU from the drop to all processed:");
      for (const auto& [name, seconds] : r.cpu)
        if (seconds >= 0.05) std::printf(" %s %.2f s,", name.c_str(), seconds);
      std::printf("\n");
      for (const auto& [at, late] : r.gaps) std::printf("    %+7.0f ms: %.0f ms late\n", at, late);
    }
    if (std::getenv("LUNVAR_BENCH_PROFILE")) {
      auto events = r.profile;
      std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [at, what] : events)
        if (at < 3000) std::printf("    %+7.0f ms  %s\n", at, what.c_str());
    }
    std::fflush(stdout);
  }
  XCloseDisplay(x);
  if (after.empty()) return 1;
  const auto a = stats(after), b = stats(before), f = stats(idle), first = stats(to_first_rows), rows = stats(to_rows);
  std::printf("longest interface-thread stall from the drop of 20 drawings to all processed (lateness of a 20 ms "
              "timer), min/median/max of %zu: %.0f/%.0f/%.0f ms; floor (the same timer, idle after): "
              "%.0f/%.0f/%.0f ms; ratio %.1fx of the medians\n",
              after.size(), a[0], a[1], a[2], f[0], f[1], f[2], a[1] / std::max(1.0, f[1]));
  std::printf("from the empty state to the drop (what runs while idle): %.0f/%.0f/%.0f ms; from the drop to the first "
              "rows shown: %.0f/%.0f/%.0f ms, to all twenty in the page: %.0f/%.0f/%.0f ms\n",
              b[0], b[1], b[2], first[0], first[1], first[2], rows[0], rows[1], rows[2]);
  return 0;
}
