// Measures the host's hot paths; prints figures, asserts nothing.
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c 2-5 tests/lunvar_host_bench [first-paint]
// (a display for the first-paint figures; pinned cores narrow their spread on a busy machine;
// LUNVAR_BENCH_ROUNDS sets their rounds, LUNVAR_BENCH_VERBOSE prints each round's page timings)
//   tests/lunvar_host_bench --snapshot program|drawing OUT.png [SCRIPT.js]   (the window's content, see below)
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/local_file_commands.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "lunvar_assets.h"
#include "shell/core/app.h"
#include "shell/fonts/start_page_fonts.h"
#include "shell/gtk/gtk_app.h"
#include "shell/serve/serve_request.h"
#include "tests/bench/floor_window.h"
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
  // Its first request in a start, the start page's files decompressed ahead as the program does.
  double prepared_ms = 0;
  for (int i = 0; i < kRounds; ++i) {
    shell::serve::PreparedAssets prepared(index);
    prepared.prepare_start_page();
    auto t0 = Clock::now();
    shell::serve::serve_request(index, key, &prepared);
    prepared_ms += ms_since(t0) / kRounds;
  }
  std::printf("main module %s (%.2f MB decompressed): mean %.2f ms, best %.2f ms per request; %.2f ms when "
              "prepared ahead\n", key.c_str(), size / 1e6, total / kRounds, best, prepared_ms);
}

// First paint, measured in a child process of its own so each round starts cold: from the
// parent's spawn to the frame after the page's first content (for the program, the first
// thing its root element shows; for the floor, its empty body). Both kinds report through
// the same injected script and message handler, so the probe costs them alike. Where the
// start page holds a first screen drawn at build time, the report waits until the page's own
// first render has replaced it ("takeover", the frame after that), and says when it painted.
constexpr const char* kPaintProbe = R"JS(
(() => {
  const root = () => document.getElementById('root');
  const ready = () => document.readyState !== 'loading' && (!root() || root().childElementCount > 0);
  const drawn = () => root()?.querySelector(':scope > [data-first-screen]');
  const report = (paint, takeover) => window.webkit.messageHandlers.benchPaint.postMessage(paint + ' ' + JSON.stringify({
    // When the start page's response was in: the floor's page is given, the program's fetched.
    response: performance.getEntriesByType('navigation')[0]?.responseEnd,
    domContentLoaded: performance.getEntriesByType('navigation')[0]?.domContentLoadedEventStart,
    takeover,
    sent: performance.now(),
    // The frame whose callback first saw the content, and the engine's own first-contentful-paint.
    seen: window.benchSeen,
    imagesIn: window.benchImagesIn,
    paints: performance.getEntriesByType('paint').map((p) => [p.name, Math.round(p.startTime)]),
    marks: performance.getEntriesByType('mark').map((m) => [m.name, Math.round(m.startTime)]),
    measures: performance.getEntriesByType('measure').map((m) => [m.name, Math.round(m.duration)]),
  }));
  // Content seen in a frame's callback is drawn in that frame; the next callback runs after it.
  const afterTakeover = (paint) => drawn() || root().childElementCount === 0
    ? requestAnimationFrame(() => afterTakeover(paint))
    : requestAnimationFrame(() => report(paint, performance.now()));
  const check = () => ready()
    ? (window.benchSeen = performance.now(), window.benchImagesIn = [...document.images].every((i) => i.complete),
      requestAnimationFrame(() => (drawn() ? afterTakeover : report)(performance.now())))
    : requestAnimationFrame(check);
  requestAnimationFrame(check);
})();
)JS";

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Proportional and private memory (kB) of this process and the engine's processes it started.
std::pair<long, long> memory_of_process_tree() {
  std::map<int, int> parent;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    int ppid = 0;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %*c %d", &ppid) == 1)
      parent[std::stoi(name)] = ppid;
  }
  long pss = 0, own = 0;
  for (const auto& [pid, _] : parent) {
    int p = pid;
    while (p > 1 && p != ::getpid()) p = parent.count(p) ? parent[p] : 0;
    if (p != ::getpid()) continue;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kb = 0, process_pss = 0, process_own = 0;
    std::getline(rollup, key);  // the address line
    while (rollup >> key >> kb) {
      if (key == "Pss:") process_pss += kb;
      if (key == "Private_Clean:" || key == "Private_Dirty:") process_own += kb;
      rollup.ignore(1 << 20, '\n');
    }
    pss += process_pss, own += process_own;
    // Each process's share, on standard error (shown in the verbose mode).
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    std::fprintf(stderr, "  memory of %s: proportional %ld MB, private %ld MB\n", name.c_str(), process_pss / 1024,
                 process_own / 1024);
  }
  return {pss, own};
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  const long long now = steady_ns();
  char* page = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const auto [pss, own] = memory_of_process_tree();
  // The paint's moment on this clock: the report may have been sent some frames after it.
  const double paint_ms = std::atof(page);
  const char* sent = std::strstr(page, "\"sent\":");
  const long long painted = sent ? now - (long long)((std::atof(sent + 7) - paint_ms) * 1e6) : now;
  std::printf("painted %lld %ld %ld %s\n", painted, pss, own, page);
  std::fflush(stdout);
  std::_Exit(0);
}

void attach_paint_probe(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(kPaintProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::benchPaint", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "benchPaint");
}

// The program as host::run starts it, with a secret store of its own (no desktop keyring here).
class MemoryStore : public shell::services::secret::SecretStore {
 public:
  std::optional<std::string> get(const std::string&) override { return std::nullopt; }
  void set(const std::string&, const std::string&) override {}
  void remove(const std::string&) override {}
};

// The window's content as a picture: once the page has settled, or, with scripts off, the start
// page's own drawing alone. For comparing what the first screen shows, pixel for pixel; a
// script run as each load ends brings the page to another state first.
struct Snapshot {
  bool scripts;
  std::string out;
  std::string script;  // run at each load's end (a theme set, a drop, a dialog opened...)
};

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto* snapshot = static_cast<Snapshot*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!surface) {
    std::fprintf(stderr, "snapshot: %s\n", error->message);
    std::_Exit(1);
  }
  std::_Exit(cairo_surface_write_to_png(surface, snapshot->out.c_str()) == CAIRO_STATUS_SUCCESS ? 0 : 1);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (const auto& script = static_cast<Snapshot*>(data)->script; !script.empty())
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Long enough for the start-up's reads and the style mirror's late refreshes, counted from
  // the last load's end (a script may reload the page).
  if (auto pending = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), "bench-timer"))) g_source_remove(pending);
  const guint timer = g_timeout_add(3000, [](gpointer view) {
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, on_snapshot, g_object_get_data(G_OBJECT(view), "bench-snapshot"));
    return G_SOURCE_REMOVE;
  }, view);
  g_object_set_data(G_OBJECT(view), "bench-timer", GUINT_TO_POINTER(timer));
  g_object_set_data(G_OBJECT(view), "bench-snapshot", data);
}

int paint_program(Snapshot* snapshot = nullptr) {
  mallopt(M_ARENA_MAX, 2);
  shell::Builder builder;
  host::register_services(builder, std::make_shared<MemoryStore>());
  builder.command_handler(host::host_commands().handler());
  builder.setup([snapshot](shell::App& app) {
    host::startup_hook(app);
    auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(app.windows()[0]->native_window())));
    if (!snapshot) return attach_paint_probe(view);
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(view), snapshot->scripts);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), snapshot);
  });
  auto app = std::move(builder).build(lunvar::generate_context());
  if (auto error = shell::gtk::run(*app)) std::fprintf(stderr, "%s\n", error->c_str());
  return 1;
}

// The text of the program's first screen, one line per size and weight it uses, laid out in the
// design's font stack (the interface's FONT_FAMILY_BASE) or in plain sans-serif: on a machine
// without the stack's first families, the difference is what looking them up costs.
std::string text_page(bool stack) {
  const char* family = stack ? R"('Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, sans-serif)"
                             : "sans-serif";
  std::string page = "<!DOCTYPE html><html><head></head><body><script>const start = performance.now();</script>";
  for (const char* size_weight : {"12px 600", "14px 600", "20px 400", "12px 400", "14px 400"}) {
    const std::string sw = size_weight;
    page += "<div style=\"font: " + sw.substr(sw.find(' ') + 1) + " " + sw.substr(0, sw.find(' ')) + " " + family +
            "\">Let's get started! Drop PDF drawings anywhere</div>";
  }
  return page + "<script>document.body.offsetHeight; performance.measure('layout', { start });</script></body></html>";
}

// The floor: a bare WebKitGTK window of the program's size, title bar and web settings, with a
// website data manager in the same place, loading an empty page (or `html`).
int paint_floor(const std::string& html = "<!DOCTYPE html><html><head></head><body></body></html>") {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  const shell::Context ctx = lunvar::generate_context();
  const shell::WindowConfig& config = ctx.config.windows.at(0);
  auto [window, view] = bench::floor_window(config, std::string(getenv("XDG_DATA_HOME")) + "/floor/webview",
                                            std::string(getenv("XDG_CACHE_HOME")) + "/floor/webview");
  attach_paint_probe(view);
  webkit_web_view_load_html(view, html.c_str(), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}

// Milliseconds from spawning `self --paint KIND` to its paint, in a fresh home; -1 on failure.
// `memory`: the child's (pss, private) kB at its paint; `layout`, when given: the page's
// "layout" measure in ms; `takeover`, when given: ms from spawning to the frame after the page's
// own first render replaced a first screen drawn at build time (-1 when there was none).
double paint_round(const char* kind, std::pair<long, long>* memory, double* layout = nullptr, double* takeover = nullptr) {
  char home_template[] = "/tmp/bench-paint-XXXXXX";
  const fs::path home = ::mkdtemp(home_template);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  const char* argv[] = {"/proc/self/exe", "--paint", kind, nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const std::int64_t spawned = steady_ns();
  // The engine's warnings (no accessibility bus under a bare display) only on request.
  const auto flags = getenv("LUNVAR_BENCH_VERBOSE") ? G_SPAWN_DEFAULT : G_SPAWN_STDERR_TO_DEV_NULL;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, flags, nullptr, nullptr, &out,
                                nullptr, &status, &error);
  g_strfreev(env);
  fs::remove_all(home);
  double ms = -1, page_ms = 0;
  long long painted = 0;
  if (ran && out && std::sscanf(out, "painted %lld %ld %ld %lf", &painted, &memory->first, &memory->second, &page_ms) == 4) {
    ms = (painted - spawned) / 1e6;
    const char* measure = std::strstr(out, "[\"layout\",");
    if (layout && measure) *layout = std::atof(measure + std::strlen("[\"layout\","));
    const char* taken = std::strstr(out, "\"takeover\":");
    if (takeover) *takeover = taken ? ms + std::atof(taken + std::strlen("\"takeover\":")) - page_ms : -1;
    // The page's own clock starts when its navigation does: what came before is the host's.
    if (getenv("LUNVAR_BENCH_VERBOSE")) {
      const char* details = std::strchr(out, '{');
      std::printf("  %s: navigation from %.0f ms, page %.0f ms; page's timings %s", kind, ms - page_ms, page_ms,
                  details ? details : "\n");
    }
  }
  else if (!error) std::printf("  %s: no paint (exit status %d)\n", kind, status);
  if (error) std::printf("  %s: %s\n", kind, error->message);
  if (error) g_error_free(error);
  g_free(out);
  return ms;
}

void bench_first_paint() {
  if (!getenv("DISPLAY")) {
    std::printf("first paint: skipped (no display)\n");
    return;
  }
  const int rounds = getenv("LUNVAR_BENCH_ROUNDS") ? std::max(1, std::atoi(getenv("LUNVAR_BENCH_ROUNDS"))) : 5;
  std::vector<double> program, floor, program_pss, floor_pss, program_own, floor_own, takeover;
  // Alternating, so a change in the machine's load falls on both.
  for (int i = 0; i < rounds; ++i) {
    std::pair<long, long> p{}, f{};
    double taken = -1;
    program.push_back(paint_round("program", &p, nullptr, &taken));
    if (taken >= 0) takeover.push_back(taken);
    floor.push_back(paint_round("floor", &f));
    program_pss.push_back(p.first / 1024.0), program_own.push_back(p.second / 1024.0);
    floor_pss.push_back(f.first / 1024.0), floor_own.push_back(f.second / 1024.0);
    std::printf("  round %d: program %.0f ms, floor %.0f ms\n", i + 1, program.back(), floor.back());
  }
  auto stats = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
  };
  const auto p = stats(program), f = stats(floor);
  std::printf("start to first paint, min/median/max of %d: program %.0f/%.0f/%.0f ms, floor %.0f/%.0f/%.0f ms, "
              "ratio %.2fx of the medians, %.2fx of the minimums\n",
              rounds, p[0], p[1], p[2], f[0], f[1], f[2], p[1] / f[1], p[0] / f[0]);
  if (!takeover.empty()) {
    const auto t = stats(takeover);
    std::printf("start to the page's own first render in place of the build's drawing, min/median/max of %zu: "
                "%.0f/%.0f/%.0f ms, %.2fx the floor's median\n", takeover.size(), t[0], t[1], t[2], t[1] / f[1]);
  }
  // Proportional memory counts shared libraries by how many processes of the whole machine map
  // them (other programs' WebKit too); private memory is what these processes alone hold.
  for (auto [name, prog, bare] : {std::tuple{"proportional", program_pss, floor_pss}, std::tuple{"private", program_own, floor_own}}) {
    const auto pm = stats(prog), fm = stats(bare);
    std::printf("memory at first paint (%s, all processes), min/median/max: program %.0f/%.0f/%.0f MB, "
                "floor %.0f/%.0f/%.0f MB, ratio %.2fx of the medians\n",
                name, pm[0], pm[1], pm[2], fm[0], fm[1], fm[2], pm[1] / fm[1]);
  }
}

}  // namespace

// The first layout of the first screen's text in the design's stack and in sans-serif, in the
// bare window: what the engine spends on the stack's families this machine lacks. Each such
// family is looked up once per size and weight, and a lookup that fails is not cheaper.
void bench_font_stack() {
  if (!getenv("DISPLAY")) return;
  std::vector<double> stack, plain;
  std::pair<long, long> unused{};
  for (int i = 0; i < 5; ++i) {
    double a = -1, b = -1;
    paint_round("text-stack", &unused, &a);
    paint_round("text-plain", &unused, &b);
    stack.push_back(a), plain.push_back(b);
  }
  std::sort(stack.begin(), stack.end()), std::sort(plain.begin(), plain.end());
  std::printf("first layout of the first screen's text (5 sizes and weights), min/median/max of 5: design's "
              "font stack %.0f/%.0f/%.0f ms, sans-serif %.0f/%.0f/%.0f ms\n",
              stack[0], stack[2], stack[4], plain[0], plain[2], plain[4]);
}

// What working out the start page's font family costs the host (on a thread of its own while
// the window and the engine start), the first time with fontconfig's own start, then again.
void bench_start_page_fonts() {
  const auto page = shell::serve::lookup_asset(lunvar_assets(), "/index.html");
  if (!page) return;
  const std::string html(page->begin(), page->end());
  double first = 0, again = 1e9;
  std::string served;
  for (int i = 0; i < 5; ++i) {
    shell::fonts::StartPageFonts fonts;
    const auto t0 = Clock::now();
    fonts.resolve(html, webkit_get_major_version() == 2 && webkit_get_minor_version() == 50);
    const double ms = ms_since(t0);
    if (i == 0) first = ms;
    else again = std::min(again, ms);
    served = fonts.apply(html, std::chrono::milliseconds(0));
  }
  std::smatch m;
  const bool changed = std::regex_search(served, m, std::regex(R"re(name="weft-font-stack" content="([^"]*)")re"));
  std::printf("start page's font stack served as %s: worked out in %.1f ms (fontconfig's start included), "
              "%.1f ms again\n", changed ? m[1].str().c_str() : "(none declared)", first, again);
}

int main(int argc, char** argv) {
  // `--snapshot program|drawing OUT.png [SCRIPT.js]`, in a home of the caller's choosing.
  if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "--snapshot") {
    Snapshot snapshot{std::string_view(argv[2]) != "drawing", argv[3]};
    if (argc == 5) {
      std::ifstream file(argv[4]);
      snapshot.script.assign(std::istreambuf_iterator<char>(file), {});
    }
    return paint_program(&snapshot);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--paint") {
    const std::string_view kind = argv[2];
    if (kind == "floor") return paint_floor();
    if (kind == "text-stack" || kind == "text-plain") return paint_floor(text_page(kind == "text-stack"));
    return paint_program();
  }
  bench_first_paint();
  // `first-paint`: that figure alone, for runs side by side with another build.
  if (argc == 2 && std::string_view(argv[1]) == "first-paint") return 0;
  bench_start_page_fonts();
  bench_font_stack();
  bench_main_module();
  bench_read_local_file();
  return 0;
}
