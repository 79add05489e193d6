// How long the interface thread keeps the user waiting during an Export All, in the program's
// own window, run as the road runs it (tests/e2e/road_test.cpp): its own display with a window
// manager, its token in a private keyring, the service double at the build's address. Forty
// drawings made by ui/bench/exportDrawings.mjs (0.36-2.9 MB, single sheets and sets of 20-120
// pages, every fourth drawn sideways so its copy is turned) are dropped with the real pointer,
// processed and exported once (which sets the output folder). Then each round starts the
// program again over the same list, as a session starts: the page sits idle for ten seconds
// (the baseline), then all forty are exported into the emptied folder. A 20 ms page timer
// measures how late it runs: the longest lateness and how many ticks were over 33 ms (two
// frames), idle and exporting, with min/median/max over the rounds.
//   unshare -n sh -c 'ip link set lo up && exec taskset -c CORES build-test/bench/export_stall_bench [ROUNDS]'
// (a network namespace of its own, as the double has a fixed port; build-test configured as
// scripts/test configures it, with the double as its service; five
// rounds by default). EXPORT_STALL_LOG=1 traces the page and prints each tick over 25 ms late
// (EXPORT_STALL_LOG=MS: over MS ms) with what the page began meanwhile (bridge calls and
// answers, worker messages, fetches, changes to the document), in ms after the tick before.
// EXPORT_STALL_KEEP=DIR keeps the last round's copies and their sources there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/private_display.h"
#include "tests/e2e/private_keyring.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using shell::Json;

constexpr int kFiles = 40;

// Starts before the interface: the lateness of a 20 ms timer since the last reset, and the
// export toasts seen (each toast once).
constexpr const char* kMeter = R"JS(
(() => {
  const meter = { epoch: 0, longest: 0, over: 0, ticks: 0, late: [], exported: 0, failed: 0, seen: new WeakSet() };
  let last = performance.now();
  let resetAt = last;
  // With the trace on, what the page did meanwhile: bridge calls and answers, worker
  // messages, fetches and changes to the document, each with the time it began.
  const events = [];
  const note = window.__stallTrace
    ? (kind, detail) => {
        events.push([performance.now(), kind, detail]);
        if (events.length > 2000) events.splice(0, 1000);
      }
    : null;
  if (note) {
    document.addEventListener('weft-call', (e) => {
      const text = String(e.detail);
      note('call', (/"cmd":"([^"]*)"/.exec(text.slice(0, 200)) ?? [])[1] + ' ' + text.length);
    }, true);
    document.addEventListener('weft-reply', (e) => note('answer', String(e.detail).length), true);
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        const name = options?.name ?? 'worker';
        note('worker start', name);
        this.addEventListener('message', (e) => note('from ' + name, e.data?.bytes?.length ?? e.data?.text?.length ?? ''));
        this.postMessage = (message, transfer) => {
          note('to ' + name, message?.bytes?.length ?? '');
          return PageWorker.prototype.postMessage.call(this, message, transfer);
        };
      }
    };
    const pageFetch = window.fetch;
    window.fetch = (...args) => {
      note('fetch', String(args[0]).slice(0, 60));
      return pageFetch(...args).then((response) => {
        note('fetched', response.status);
        return response;
      });
    };
    // Each React commit: how many components it ran, the most frequent first.
    window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true, renderers: new Map(), isDisabled: false,
      inject() { return 1; }, checkDCE() {}, onCommitFiberUnmount() {}, onScheduleFiberRoot() {},
      onPostCommitFiberRoot() { note('effects done', ''); },
      onCommitFiberRoot(_id, root) {
        const counts = {};
        let total = 0;
        const walk = (fiber) => {
          for (let f = fiber; f; f = f.sibling) {
            const before = f.alternate;
            // Ran in this commit: its work flag, with props or state of its own this time.
            const ran = (f.flags & 1) && (!before || before.memoizedProps !== f.memoizedProps || before.memoizedState !== f.memoizedState);
            if (ran && typeof f.type === 'function') {
              const name = f.type.displayName || f.type.name || '?';
              counts[name] = (counts[name] ?? 0) + 1;
              total++;
            }
            // A subtree the commit left alone keeps its children.
            if (f.child && !(before && before.child === f.child)) walk(f.child);
          }
        };
        walk(root.current.child);
        if (total < 30) return note('commit', total);
        const top = Object.entries(counts).sort((a, b) => b[1] - a[1]).slice(0, 12).map(([n, c]) => n + ':' + c).join(' ');
        note('commit', total + ' ' + top);
      },
    };
    // The first task after a frame's callbacks: when its paint is done, unless an earlier task waits.
    const afterFrame = new MessageChannel();
    afterFrame.port1.onmessage = () => note('task after frame', '');
    // The frames drawn, each with the style and layout it needs taken apart from its paint, and
    // the toasts asked for.
    const frame = () => {
      const began = performance.now();
      void document.documentElement.offsetHeight;
      note('frame', 'layout ' + Math.round(performance.now() - began));
      afterFrame.port2.postMessage(0);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    document.addEventListener('fui-toast-show', () => note('toast', ''), true);
    // Reads that make the engine lay the page out at once, when they take a while.
    for (const [proto, names] of [[Element.prototype, ['getBoundingClientRect', 'getClientRects', 'scrollIntoView', 'focus']],
      [HTMLElement.prototype, ['focus']], [window, ['getComputedStyle']]]) {
      for (const name of names) {
        const original = proto[name];
        if (typeof original !== 'function') continue;
        proto[name] = function (...args) {
          const began = performance.now();
          const value = original.apply(this, args);
          if (performance.now() - began >= 2) note('slow ' + name, Math.round(performance.now() - began));
          return value;
        };
      }
    }
    for (const name of ['offsetWidth', 'offsetHeight', 'offsetTop', 'offsetLeft', 'clientWidth', 'clientHeight', 'scrollHeight', 'scrollWidth', 'scrollTop']) {
      const proto = name.startsWith('offset') ? HTMLElement.prototype : Element.prototype;
      const property = Object.getOwnPropertyDescriptor(proto, name);
      if (!property?.get) continue;
      Object.defineProperty(proto, name, { ...property, get() {
        const began = performance.now();
        const value = property.get.call(this);
        if (performance.now() - began >= 2) note('slow ' + name, Math.round(performance.now() - began));
        return value;
      } });
    }
    // Each change says where: the parts of the document it touched, and how often.
    const where = (node) => {
      const el = node.nodeType === 1 ? node : node.parentElement;
      const part = el?.closest('[data-row-id], [aria-label="App toolbar"], [role="dialog"], [data-preview-viewport], .fui-Toast, [data-workspace]');
      if (!part) return el?.tagName ?? '?';
      return part.hasAttribute('data-row-id') ? 'row' : part.hasAttribute('data-workspace') ? 'workspace ' + (el.className?.baseVal ?? el.className).toString().slice(0, 30) : part.getAttribute('aria-label') ?? part.className.toString().slice(0, 20);
    };
    new MutationObserver((list) => {
      const parts = {};
      for (const m of list) {
        const key = where(m.target) + ':' + m.type + (m.attributeName ? '.' + m.attributeName : '');
        parts[key] = (parts[key] ?? 0) + 1;
      }
      note('dom', list.length + ' ' + JSON.stringify(parts));
    }).observe(document, {
      subtree: true, childList: true, attributes: true, characterData: true,
    });
  }
  // With the trace on, style rules added meanwhile too (a component's first showing adds its own).
  let rules = 0;
  const ruleCount = () => {
    let n = 0;
    for (const sheet of document.styleSheets) {
      try {
        n += sheet.cssRules.length;
      } catch {}
    }
    return n;
  };
  setInterval(() => {
    const now = performance.now();
    const late = now - last - 20;
    if (note) {
      const count = ruleCount();
      if (count !== rules) note('css', count - rules);
      rules = count;
    }
    meter.ticks++;
    meter.longest = Math.max(meter.longest, late);
    if (late > 33) meter.over++;
    if (late > (note ? window.__stallTrace : 33) && meter.late.length < 50) {
      const entry = [Math.round(now - resetAt), Math.round(late)];
      if (note) entry.push(events.filter(([t]) => t > last && t < now).map(([t, k, d]) => `${Math.round(t - last)} ${k} ${d}`));
      meter.late.push(entry);
    }
    last = now;
  }, 20);
  window.__stall = {
    reset(epoch) {
      meter.epoch = epoch;
      meter.longest = 0;
      meter.over = 0;
      meter.ticks = 0;
      meter.late = [];
      resetAt = performance.now();
    },
    report() {
      for (const toast of document.querySelectorAll('.fui-Toast')) {
        if (meter.seen.has(toast)) continue;
        const text = toast.textContent;
        if (text.startsWith('Exported ' + window.__stallFiles + ' files')) meter.exported++;
        else if (text.includes('failed')) meter.failed++;
        else continue;
        meter.seen.add(toast);
      }
      const { seen, ...figures } = meter;
      window.__WEFT__.invoke('ui_probe_report', { stall: figures });
    },
  };
})();
)JS";

const std::string kProbe = e2e::workspace_probe(R"JS(
  const spot = (selector) => {
    const el = document.querySelector(selector);
    return el ? middle(el) : null;
  };
)JS", R"JS(
    checkAll: spot('[aria-label="Select all rows"]'),
)JS");

// A fresh token in the desktop's secret store under the program's schema; empty when refused.
std::string store_service_token() {
  std::string token;
  std::ifstream random("/dev/urandom", std::ios::binary);
  for (int i = 0; i < 16; ++i) {
    const auto byte = static_cast<unsigned char>(random.get());
    token += "0123456789abcdef"[byte >> 4];
    token += "0123456789abcdef"[byte & 15];
  }
  FILE* store = popen("secret-tool store --label='Lunvar (lunvar_token)' xdg:schema com.korvenhall.lunvar key lunvar_token", "w");
  if (!store) return {};
  std::fputs(token.c_str(), store);
  return pclose(store) == 0 ? token : std::string();
}

std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

// The service keeps its searchable copies ready; the double makes each on its first download.
// Made now, so that the export's downloads find them as they would the service's.
int fetch_processed_copies(const double_test::ServiceDouble& service, const std::string& token) {
  int fetched = 0;
  for (int page = 1; page <= (kFiles + 19) / 20; ++page) {
    const std::string list = output_of("curl -sf --cacert '" + service.cert_file() + "' -H 'Content-Type: application/json' -H 'Accept: application/json' -H 'Authorization: Bearer " +
                                       token + "' '" + service.api_base() + "/documents?page=" + std::to_string(page) + "'");
    const Json answer = Json::parse(list, nullptr, false);
    if (!answer.is_object()) continue;
    for (const auto& doc : answer.value("data", Json::array())) {
      const std::string url = doc.value("download_url", "");
      if (url.empty()) continue;
      if (std::system(("curl -sf -o /dev/null --cacert '" + service.cert_file() + "' '" + url + "'").c_str()) == 0) ++fetched;
    }
  }
  return fetched;
}

struct Figures {
  double longest = 0;
  int over = 0, ticks = 0;
  double seconds = 0;
  Json late;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void print_range(const char* label, std::vector<double> v, const char* unit) {
  if (v.empty()) return;
  std::printf("%-34s min %6.1f  median %6.1f  max %6.1f %s\n", label, *std::min_element(v.begin(), v.end()), median(v),
              *std::max_element(v.begin(), v.end()), unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool log_late = std::getenv("EXPORT_STALL_LOG") != nullptr;
  // Screenshots (where a step timed out, say) go under screens/ beside the executable.
  std::error_code no_folder;
  fs::current_path(fs::read_symlink("/proc/self/exe").parent_path(), no_folder);
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) return std::fprintf(stderr, "no display (Xvfb is missing)\n"), 1;
  if (lunvar::generate_context().extra_certificate.pem.empty())
    return std::fprintf(stderr, "build with the double as the service (build-test, as scripts/test configures it)\n"), 1;
  if (!e2e::PrivateKeyring::installed()) return std::fprintf(stderr, "needs dbus-daemon and gnome-keyring-daemon\n"), 1;
  e2e::TempHome home("lunvar-export-stall");
  e2e::PrivateKeyring keyring(home.dir());
  if (!keyring.ready()) return std::fprintf(stderr, "the keyring did not start\n"), 1;
  const std::string token = store_service_token();
  if (token.empty()) return std::fprintf(stderr, "the secret store refused the token\n"), 1;
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN,
                                     {"--port", "47321", "--token", token, "--credits", "1000"});
  Display* x = XOpenDisplay(nullptr);
  if (!x || !e2e::start_window_manager(x)) return std::fprintf(stderr, "openbox did not start\n"), 1;

  const fs::path drawings = fs::path(home.dir()) / "drawings";
  const fs::path output = fs::path(home.dir()) / "exported";
  fs::create_directories(drawings);
  fs::create_directories(output);
  const std::string made = output_of(std::string("'") + NODE_EXECUTABLE + "' '" + EXPORT_DRAWINGS + "' '" +
                                     drawings.string() + "'");
  e2e::offered_uris().clear();
  long total_bytes = 0;
  for (const auto& entry : fs::directory_iterator(drawings)) {
    total_bytes += long(entry.file_size());
    gchar* uri = g_filename_to_uri(entry.path().c_str(), nullptr, nullptr);
    e2e::offered_uris().emplace_back(uri);
    g_free(uri);
  }
  std::sort(e2e::offered_uris().begin(), e2e::offered_uris().end());
  if (int(e2e::offered_uris().size()) != kFiles) return std::fprintf(stderr, "drawings not made:\n%s", made.c_str()), 1;
  std::printf("%d drawings, %.1f MB:\n%s", kFiles, total_bytes / 1e6, made.c_str());

  // A number in EXPORT_STALL_LOG is the lateness traced from, in ms.
  const int log_from = log_late ? std::max(1, std::atoi(std::getenv("EXPORT_STALL_LOG"))) : 0;
  const std::string meter =
      (log_late ? "window.__stallTrace = " + std::to_string(log_from > 1 ? log_from : 25) + ";" : std::string()) + kMeter +
                            "window.__stallFiles = " + std::to_string(kFiles) + ";";
  std::vector<Figures> idle(rounds), exporting(rounds);
  Figures first;
  std::string broken;
  int fetched = 0;
  int epochs = 0;  // each measurement's number, so that a report of an earlier one is not taken

  // Steps of one Export All into the emptied folder, measured from the moment it starts (for
  // the first, once its folder is chosen) until its toast shows.
  const auto export_steps = [&](e2e::ProgramRun& run, const std::string& name, Figures& figures) {
    const auto report = [&run] { run.eval("window.__stall?.report()"); };
    const auto stall = [&run]() -> const Json* {
      return run.page && run.page->contains("stall") ? &(*run.page)["stall"] : nullptr;
    };
    struct State {
      Clock::time_point started{};
      int exported_before = 0, chooser_ticks = 0, epoch = 0, ticks = 0;
      Json button;
    };
    auto state = std::make_shared<State>();
    run.click_until(name + "checking all rows offers Export All", "checkAll", [state](const Json& p) {
      if (!e2e::button_enabled(p, "Export All")) return false;
      state->button = p["buttons"]["Export All"];
      return true;
    });
    const auto reset = [&run, state, stall, &epochs] {
      const Json* s = stall();
      state->exported_before = s ? (*s)["exported"].get<int>() : 0;
      state->epoch = ++epochs;
      run.eval("window.__stall.reset(" + std::to_string(state->epoch) + ")");
      state->started = Clock::now();
    };
    run.step(name + "Export All writes forty copies", [&, state, reset, report, stall] {
      if (!broken.empty()) return true;
      if (state->started == Clock::time_point{}) {
        // An empty folder each time: every copy is written again, none overwritten.
        for (const auto& entry : fs::directory_iterator(output)) fs::remove_all(entry.path());
        reset();
        run.click(state->button);
        return false;
      }
      // The first export asks for the folder; the export starts once it is chosen.
      if (GtkFileChooser* chooser = e2e::visible_file_chooser()) {
        if (state->chooser_ticks++ == 0) gtk_file_chooser_set_current_folder(chooser, output.c_str());
        if (state->chooser_ticks >= 5) {
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
          state->chooser_ticks = 0;
          reset();
        }
        return false;
      }
      // A click the page did not take (the window just come up, say) is made again while no
      // copy has been written.
      if (++state->ticks % 30 == 0 && fs::is_empty(output)) run.click(state->button);
      report();
      const Json* s = stall();
      if (!s || (*s)["epoch"] != state->epoch) return false;
      if ((*s)["failed"].get<int>() > 0) {
        broken = name + "a copy failed";
        return true;
      }
      if ((*s)["exported"].get<int>() <= state->exported_before) return false;
      figures = {(*s)["longest"].get<double>(), (*s)["over"].get<int>(), (*s)["ticks"].get<int>(),
                 std::chrono::duration<double>(Clock::now() - state->started).count(), (*s)["late"]};
      return true;
    });
  };

  // Dropped, processed, and exported once, which sets the output folder.
  {
    e2e::ProgramRun run(x, kProbe);
    run.page_start_script = meter;
    run.time_limit = std::chrono::seconds(900);
    run.step("the list starts empty", [&] {
      run.probe();
      return run.page && run.page->value("empty", false);
    });
    run.drag_files_onto_empty_state("export-stall");
    Clock::time_point dropped{};
    run.step("forty are listed and processed", [&, ticks = std::make_shared<int>(0)] {
      if (dropped == Clock::time_point{}) dropped = Clock::now();
      // Once a second, from the database: the table shows only the rows in sight.
      if ((*ticks)++ % 10) return false;
      const std::string db = home.config_home() + "/com.korvenhall.lunvar/lunvar.db";
      const std::string done = output_of("sqlite3 -readonly '" + db +
                                         "' \"SELECT count(*) FROM session_files WHERE status = 'completed'\" 2>/dev/null");
      return std::atoi(done.c_str()) >= kFiles;
    });
    run.step("the service's copies are ready", [&] {
      std::printf("processed in %.0f s\n", std::chrono::duration<double>(Clock::now() - dropped).count());
      fetched = fetch_processed_copies(service, token);
      return true;
    });
    export_steps(run, "first: ", first);
    run.run();
    if (!run.failure.empty()) broken = run.failure;
  }
  // Each round a fresh start of the program over the same list, as a user's session starts:
  // the idle page, then Export All into the emptied folder.
  for (int r = 0; r < rounds && broken.empty(); ++r) {
    const std::string round = "round " + std::to_string(r + 1) + ": ";
    e2e::ProgramRun run(x, kProbe);
    run.page_start_script = meter;
    run.time_limit = std::chrono::seconds(300);
    run.step(round + "the list is shown again", [&] {
      run.probe();
      return run.page && run.page->value("toolbar", std::string()).find(std::to_string(kFiles) + " files") != std::string::npos;
    });
    // The same light report every tick in both phases, so the baseline carries its cost too.
    run.step(round + "the idle page, ten seconds", [&, r, started = std::make_shared<Clock::time_point>()] {
      if (*started == Clock::time_point{}) {
        run.eval("window.__stall.reset(" + std::to_string(++epochs) + ")");
        *started = Clock::now();
      }
      run.eval("window.__stall.report()");
      const Json* s = run.page && run.page->contains("stall") ? &(*run.page)["stall"] : nullptr;
      if (Clock::now() - *started < std::chrono::seconds(10) || !s || (*s)["epoch"] != epochs) return false;
      idle[r] = {(*s)["longest"].get<double>(), (*s)["over"].get<int>(), (*s)["ticks"].get<int>(),
                 std::chrono::duration<double>(Clock::now() - *started).count(), (*s)["late"]};
      return true;
    });
    export_steps(run, round, exporting[r]);
    run.run();
    if (!run.failure.empty()) broken = round + run.failure;
  }
  XCloseDisplay(x);
  if (!broken.empty()) {
    std::fprintf(stderr, "the run stopped: %s\n", broken.c_str());
    return 1;
  }
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(output)) copies += entry.path().extension() == ".pdf";
  // The copies kept for comparing builds' exports, with their sources.
  if (const char* keep = std::getenv("EXPORT_STALL_KEEP")) {
    std::error_code failed;
    fs::copy(output, fs::path(keep) / "exported", fs::copy_options::recursive, failed);
    if (!failed) fs::copy(drawings, fs::path(keep) / "drawings", fs::copy_options::recursive, failed);
    if (failed) std::fprintf(stderr, "the copies were not kept in %s: %s\n", keep, failed.message().c_str());
  }

  std::printf("service copies fetched ahead: %d; copies in the folder after the last round: %d\n", fetched, copies);
  std::printf("first export (after processing, folder chosen): longest %.1f ms, %d over 33 ms, %.1f s\n", first.longest,
              first.over, first.seconds);
  if (log_late) std::printf("       late ticks [ms since start, ms late]: %s\n", first.late.dump().c_str());
  std::printf("round  idle: longest  >33ms ticks | export: longest  >33ms ticks   time\n");
  std::vector<double> idle_longest, idle_over, export_longest, export_over, export_seconds;
  for (int r = 0; r < rounds; ++r) {
    std::printf("%5d  %13.1f %6d %5d | %15.1f %6d %5d %5.1f s\n", r + 1, idle[r].longest, idle[r].over, idle[r].ticks,
                exporting[r].longest, exporting[r].over, exporting[r].ticks, exporting[r].seconds);
    if (log_late) std::printf("       late ticks [ms since start, ms late]: idle %s, export %s\n",
                              idle[r].late.dump().c_str(), exporting[r].late.dump().c_str());
    idle_longest.push_back(idle[r].longest);
    idle_over.push_back(idle[r].over);
    export_longest.push_back(exporting[r].longest);
    export_over.push_back(exporting[r].over);
    export_seconds.push_back(exporting[r].seconds);
  }
  print_range("idle page, longest lateness", idle_longest, "ms");
  print_range("idle page, ticks over 33 ms", idle_over, "");
  print_range("Export All, longest lateness", export_longest, "ms");
  print_range("Export All, ticks over 33 ms", export_over, "");
  print_range("Export All, time", export_seconds, "s");
  return copies == kFiles ? 0 : 1;
}
