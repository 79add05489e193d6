// The whole road in the program's own window, against the service double over HTTPS at the
// build's own address: the list starts empty; twenty PDFs dragged from another window with
// the real pointer are listed, upload six at a time and are processed; three are reviewed
// from the keyboard (next, arm the capture, click a line of the drawing's text, accept); a
// sheet is turned; the shortcuts, file info, report, account and release-notes dialogs
// open; the template (settings dialog) and a data rule (rules rail) change; all are renamed
// in place and exported. The names on disk, the copies' page rotation and the toasts' texts
// are checked, and the program's resident memory after that work is printed; a restarted
// program shows the same list, and exporting again finds the copies up to date and changes
// no file. Last, the installed program installs a signed update and comes back up on the
// new version. The program runs as the start script runs it: a window manager on the
// display, its token in the desktop's secret store. A screenshot of each main state is kept
// under screens/ in the build folder for a person to look at; no pixels are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/private_display.h"
#include "tests/e2e/private_keyring.h"
#include "tests/e2e/resident_memory.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ProgramRun;
using shell::Json;

const std::string kProbe = e2e::workspace_probe(R"JS(
  const panel = document.querySelector('[data-capture-panel]');
  // The tallest line of the drawing's text in sight: the sheet number, printed largest.
  const port = document.querySelector('[data-preview-viewport]')?.getBoundingClientRect();
  const inSight = (el) => {
    const r = el.getBoundingClientRect();
    return port && r.left >= port.left && r.right <= port.right && r.top >= port.top && r.bottom <= port.bottom;
  };
  const lines = [...document.querySelectorAll('[data-ocr-overlay] [data-line-index]')].filter(inSight);
  const line = lines.sort((a, b) => b.getBoundingClientRect().height - a.getBoundingClientRect().height)[0];
  const active = document.activeElement;
  // Where the controls the road clicks are, by what they say.
  const spot = (selector, text, nth = 0) => {
    const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
    const all = [...document.querySelectorAll(selector)].filter((el) => shown(el) && (text === undefined || el.textContent.trim() === text));
    return all[nth] ? middle(all[nth]) : null;
  };
  const spots = {
    originalName: spot('[data-settings-dialog] button', 'Original Name'),
    save: spot('[data-settings-dialog] button', 'Save'),
    rulesSwitch: spot('[data-rules-panel] [role="switch"]'),
    titleCase: spot('[data-rules-panel] [role="combobox"]', undefined, 2),
    titleCaseOption: spot('[role="option"]', 'Title Case'),
    apply: spot('[data-rules-panel] button', 'Apply'),
    menu: spot('[aria-label="App toolbar"] button[aria-label^="Menu"]'),
    account: spot('[role="menuitem"]', 'Account'),
    whatsNew: spot('[role="menuitem"]', "What's new"),
    fileInfo: spot('[data-capture-panel] button[aria-label="File info"]'),
    report: spot('[data-capture-panel] button[aria-label="Report this file"]'),
  };
  const gap = window.__roadGap ?? 0;
  window.__roadGap = 0;
)JS", R"JS(
    pills: rows.map((row) => row.querySelector('[data-status]')?.textContent ?? ''),
    panel: panel ? panel.textContent : null,
    number: panel?.querySelector('input')?.value ?? null,
    ready: !!panel && [...panel.querySelectorAll('input, textarea')].some((f) => !f.disabled),
    armed: !!document.querySelector('[data-ocr-overlay]'),
    drawn: !!document.querySelector('[data-page-wrapper]') && !document.querySelector('[data-preview-message]'),
    line: line ? middle(line) : null,
    focus: active ? active.tagName + ':' + (active.getAttribute('aria-label') ?? '') : '',
    editing: !!active && (active.tagName === 'INPUT' || active.tagName === 'TEXTAREA' || active.isContentEditable),
    gap,
    spots,
    checkAll: spot('[aria-label="Select all rows"]'),
    settingsButton: spot('[aria-label="App toolbar"] button', 'Settings'),
    rulesButton: spot('[aria-label="App toolbar"] button', 'Data Rules'),
    dialogs: [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].map((d) => d.getAttribute('aria-label') ?? d.textContent.slice(0, 40)),
    settings: !!document.querySelector('[data-settings-dialog]'),
    rail: !!document.querySelector('[data-rules-panel]'),
    applied: !!document.querySelector('[data-rules-panel]') && spot('[data-rules-panel] button', 'Apply') !== null &&
      [...document.querySelectorAll('[data-rules-panel] button')].some((b) => b.textContent.trim() === 'Apply' && b.disabled),
)JS");

// Measures, in the page, the longest time the interface thread kept a 20 ms timer waiting
// beyond its due time since the last probe.
constexpr const char* kStallMeter = R"JS(
(() => {
  let last = performance.now();
  window.__roadGap = 0;
  setInterval(() => {
    const now = performance.now();
    window.__roadGap = Math.max(window.__roadGap, now - last - 20);
    last = now;
  }, 20);
})();
)JS";

// Each file under `root` by path: its size, a hash of its bytes and its modification time.
std::map<fs::path, std::string> files_as_they_are(const fs::path& root) {
  std::map<fs::path, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    found[entry.path()] = std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes)) + " " +
                          std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return found;
}

// Resident memory of the program: this process (the test runs the program in it) and the web
// engine's processes it started; apart, and together with each page counted once.
struct Memory {
  long program_kb = 0, web_kb = 0, once_kb = 0;
  int web_processes = 0;
};

long status_field(const fs::path& status, const std::string& field, std::string* name = nullptr) {
  std::ifstream in(status);
  long value = 0;
  for (std::string line; std::getline(in, line);) {
    if (name && line.rfind("Name:", 0) == 0) *name = line.substr(line.find_first_not_of(" \t", 5));
    if (line.rfind(field + ":", 0) == 0) value = std::atol(line.c_str() + field.size() + 1);
  }
  return value;
}

// This process (the test runs the program in it) and the web engine's processes it started.
std::vector<std::string> program_processes() {
  // Descendants of this process, by their parents.
  std::map<long, std::vector<long>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    children[status_field(entry.path() / "status", "PPid")].push_back(std::atol(pid.c_str()));
  }
  std::vector<std::string> group{std::to_string(getpid())};
  std::vector<long> open = children[long(getpid())];
  while (!open.empty()) {
    const long pid = open.back();
    open.pop_back();
    for (long child : children[pid]) open.push_back(child);
    std::string name;
    status_field(fs::path("/proc") / std::to_string(pid) / "status", "PPid", &name);
    if (name.rfind("WebKit", 0) == 0) group.push_back(std::to_string(pid));  // the service double is no part of the program
  }
  return group;
}

Memory resident_memory() {
  Memory memory;
  const std::vector<std::string> group = program_processes();
  memory.program_kb = status_field("/proc/self/status", "VmRSS");
  for (size_t i = 1; i < group.size(); ++i) {
    memory.web_kb += status_field(fs::path("/proc") / group[i] / "status", "VmRSS");
    ++memory.web_processes;
  }
  memory.once_kb = e2e::unique_resident_kb(group);
  return memory;
}

// For the memory benchmark (bench/road_memory.sh): with ROAD_MEMORY_LOG set, the program's
// memory at each moment of the road is appended to that file, a line each.
class MemoryMoments {
 public:
  MemoryMoments() {
    if (const char* path = std::getenv("ROAD_MEMORY_LOG")) log_ = path;
  }
  bool on() const { return !log_.empty(); }

  // A step that waits until `ready` has held for `settle` ticks of 100 ms, then reads.
  void step(ProgramRun& run, const std::string& moment, int settle, std::function<bool(const Json&)> ready = {}) {
    if (!on()) return;
    run.step("memory read: " + moment, [this, &run, moment, settle, ready, held = std::make_shared<int>(0)] {
      if (ready) {
        run.probe();
        if (!run.page || !ready(*run.page)) {
          *held = 0;
          return false;
        }
      }
      if (++*held < settle) return false;
      note(moment);
      return true;
    });
    // Time to look at the processes by hand: ROAD_MEMORY_HOLD=seconds at ROAD_MEMORY_HOLD_AT=moment
    // (or all of them).
    const char* hold_at = std::getenv("ROAD_MEMORY_HOLD_AT");
    if (hold_at && (moment == hold_at || std::string(hold_at) == "all"))
      run.step("held at " + moment, [moment, ticks = std::make_shared<int>(0)] {
        if (*ticks == 0) std::fprintf(stderr, "holding: program %d at %s\n", int(getpid()), moment.c_str());
        return ++*ticks > 10 * std::atoi(std::getenv("ROAD_MEMORY_HOLD") ?: "60");
      });
  }

  void note(const std::string& moment) const {
    const std::vector<std::string> group = program_processes();
    std::ofstream(log_, std::ios::app) << e2e::memory_report_line(moment, group) << "\n";
    // Each process's map of its memory too, to see what holds it: ROAD_MEMORY_SMAPS=folder.
    if (const char* folder = std::getenv("ROAD_MEMORY_SMAPS"))
      for (const auto& pid : group) {
        std::ifstream in(fs::path("/proc") / pid / "smaps");
        std::ofstream(fs::path(folder) / (moment + "-" + e2e::process_memory(pid).name + "-" + pid)) << in.rdbuf();
      }
  }

 private:
  std::string log_;
};

// A fresh token stored as the start script stores it, under the program's schema and the
// key lunvar_token; empty when the store refused it.
std::string store_service_token() {
  std::string token;
  std::ifstream random("/dev/urandom", std::ios::binary);
  for (int i = 0; i < 16; ++i) {
    static const char* hex = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(random.get());
    token += hex[byte >> 4];
    token += hex[byte & 15];
  }
  FILE* store = popen("secret-tool store --label='Lunvar (lunvar_token)' xdg:schema com.korvenhall.lunvar key lunvar_token", "w");
  if (!store) return {};
  std::fputs(token.c_str(), store);
  return pclose(store) == 0 ? token : std::string();
}

// Opens a dialog by clicking the controls `through` names in turn, each once it shows (again
// from the first when one does not come up, or the dialog does not), keeps a screenshot once
// it has faded in, and closes it with Escape. Its title goes into `seen`.
void open_and_close_dialog(ProgramRun& run, const std::string& title, std::vector<std::string> through,
                           const std::string& shot, std::vector<std::string>& seen) {
  struct State {
    size_t at = 0;
    int waited = 0, open_for = 0;
  };
  auto state = std::make_shared<State>();
  run.step("the " + title + " dialog opens, and closes with Escape", [&run, &seen, title, through, shot, state] {
    run.probe();
    const Json& p = *run.page;
    bool open = false;
    for (const auto& dialog : p["dialogs"]) open = open || dialog.get<std::string>().rfind(title, 0) == 0;
    State& s = *state;
    if (s.open_for > 0) {  // Escape pressed; closed, or Escape again after a while
      if (!open) return true;
      if (++s.open_for % 30 == 0) run.key("Escape");
      return false;
    }
    if (open) {
      // Faded in by now, an embedded page loaded too.
      if (++s.waited < 15) return false;
      run.screenshot(shot);
      seen.push_back(title);
      run.key("Escape");
      s.open_for = 1;
      return false;
    }
    if (s.at < through.size()) {
      const Json& spot = p["spots"][through[s.at]];
      if (spot.is_null()) {
        if (++s.waited > 20) s = State{};
        return false;
      }
      run.click(spot);
      ++s.at;
      s.waited = 0;
      return false;
    }
    if (++s.waited > 30) s = State{};
    return false;
  });
}

// A step that clicks the control the probe's `spots` name once the page shows it (and `ready`
// holds), keeping a screenshot first when `shot` names one.
void click_when_shown(ProgramRun& run, std::string name, std::string spot, std::string shot = {},
                      std::function<bool(const Json&)> ready = {}) {
  run.step(std::move(name), [&run, spot, shot, ready] {
    run.probe();
    const Json& at = (*run.page)["spots"][spot];
    if (at.is_null() || (ready && !ready(*run.page))) return false;
    if (!shot.empty()) run.screenshot(shot);
    run.click(at);
    return true;
  });
}

size_t count_of(const Json& list, const char* value) {
  return size_t(std::count(list.begin(), list.end(), Json(value)));
}

TEST(Road, TwentyDrawingsDroppedProcessedAndReviewedFromTheKeyboard) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  if (!e2e::PrivateKeyring::installed()) GTEST_SKIP() << "needs dbus-daemon and gnome-keyring-daemon";
  // Measured, the program keeps to the malloc arenas it sets itself when it starts.
  if (std::getenv("ROAD_MEMORY_LOG")) mallopt(M_ARENA_MAX, 2);
  e2e::TempHome home("lunvar-road-e2e");
  // As the start script runs it: a fresh token in the desktop's secret store, where the
  // program finds it, and a double that admits that token only.
  e2e::PrivateKeyring keyring(home.dir());
  ASSERT_TRUE(keyring.ready());
  const std::string token = store_service_token();
  ASSERT_FALSE(token.empty());
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321", "--token", token});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // A window manager, as on a desktop: it places, frames and focuses the windows.
  ASSERT_TRUE(e2e::start_window_manager(x)) << "openbox did not start";
  std::vector<std::string> names;
  for (int i = 1; i <= 19; ++i) names.push_back("A-" + std::to_string(100 + i) + ".pdf");
  names.push_back("S-201-turned.pdf");
  const fs::path drawings = e2e::offer_drawings(home, names);
  const fs::path output = fs::path(home.dir()) / "exported";
  fs::create_directories(output);

  ProgramRun run(x, kProbe);
  run.page_start_script = kStallMeter;
  run.step("the list starts empty", [&] {
    run.probe();
    if (!run.page || !(*run.page)["empty"].get<bool>()) return false;
    run.screenshot("road-empty.png");
    return true;
  });
  MemoryMoments moments;
  const auto drawn = [](const Json& p) { return p["drawn"].get<bool>(); };
  moments.step(run, "first-paint", 1);
  run.drag_files_onto_empty_state("road");

  Clock::time_point dropped{}, processed{};
  double longest_stall = 0;
  size_t most_uploading = 0;
  bool shot_processing = false;
  run.step("twenty are listed and processed, never more than six uploading at once", [&] {
    if (dropped == Clock::time_point{}) dropped = Clock::now();
    run.probe();
    const Json& p = *run.page;
    longest_stall = std::max(longest_stall, p["gap"].get<double>());
    const size_t uploading = count_of(p["statuses"], "uploading");
    most_uploading = std::max(most_uploading, uploading);
    if (uploading > 0 && !shot_processing) shot_processing = (run.screenshot("road-processing.png"), true);
    if (p["statuses"].size() < 20 || count_of(p["statuses"], "completed") < 20) return false;
    processed = Clock::now();
    run.screenshot("road-processed.png");
    return true;
  });
  moments.step(run, "processed", 30);

  // Three reviews, each: the next file comes into view (Mod+Down), "c" arms the capture of the
  // sheet number, a click on a line of the drawing's text takes it, Mod+Enter accepts.
  std::vector<std::string> reviewed, captured;
  const auto viewed = [](const Json& p) { return p["viewed"].is_null() ? std::string() : p["viewed"].get<std::string>(); };
  const auto was_reviewed = [&reviewed](const std::string& name) {
    return std::find(reviewed.begin(), reviewed.end(), name) != reviewed.end();
  };
  for (int n = 0; n < 3; ++n) {
    const std::string review = "review " + std::to_string(n + 1) + ": ";
    // The keyboard in the page first: a click on the empty preview's place. After an accept
    // the next file to review is in view already. Again every three seconds until it comes.
    run.act(
        review + "the next file comes into view with Mod+Down, its fields ready",
        [&, n](const Json& p) {
          if (n == 0) run.click(Json{{"x", 700}, {"y", 800}});
          if (n == 0 || viewed(p).empty() || was_reviewed(viewed(p))) run.key("Down", true);
        },
        [&, n](const Json& p) {
          return p["ready"].get<bool>() && !viewed(p).empty() && !(n > 0 && was_reviewed(viewed(p)));
        },
        30);
    moments.step(run, "viewed-" + std::to_string(n + 1), 20, drawn);
    // The panel gives its first field the keyboard once the file is in view; out of it first
    // (once: the reports trail the keys by a tick, and a second Escape would close the file),
    // so that "c" arms the capture instead of being typed.
    run.step(review + "out of the field that took the keyboard",
             [&, ticks = std::make_shared<int>(0), escaped_at = std::make_shared<int>(0),
              settled = std::make_shared<int>(0)] {
               run.probe();
               const Json& p = *run.page;
               ++*ticks;
               if (p["editing"].get<bool>()) {
                 if (*escaped_at == 0 || *ticks - *escaped_at > 5) {
                   run.key("Escape");
                   *escaped_at = *ticks;
                 }
                 *settled = 0;
                 return false;
               }
               // Waits a moment longer for a field that has not yet taken the keyboard.
               if (++*settled < (*escaped_at ? 5 : 15)) return false;
               reviewed.push_back(viewed(p));
               return true;
             });
    run.act(
        review + "c arms the capture, and the drawing's text lines are offered",
        [&](const Json&) { run.key("c"); },
        [&, n](const Json& p) {
          if (!p["armed"].get<bool>() || p["line"].is_null()) return false;
          if (n == 0) run.screenshot("road-capture-armed.png");
          return true;
        });
    // The capture then moves on to the title. A click made while the drawing was still being
    // laid out is made again.
    run.act(
        review + "a click on the drawing's tallest line takes it into the sheet number",
        [&](const Json& p) {
          if (!p["line"].is_null()) run.click(p["line"]);
        },
        [&](const Json& p) {
          if (p["number"].is_null() || p["number"].get<std::string>().empty()) return false;
          captured.push_back(p["number"].get<std::string>());
          return true;
        },
        20);
    run.act(
        review + "Escape ends the capture", [&](const Json&) { run.key("Escape"); },
        [](const Json& p) { return !p["armed"].get<bool>(); });
    run.act(
        review + "Mod+Enter accepts it, and the next file to review comes into view",
        [&](const Json&) { run.key("Return", true); }, [&](const Json& p) { return viewed(p) != reviewed.back(); });
  }

  // One sheet turned a quarter clockwise from the keyboard, out of any field first.
  size_t turned_index = 0;
  auto turn_ticks = std::make_shared<int>(0);
  run.step("the file in view is turned with R", [&, turn_ticks] {
    run.probe();
    const Json& p = *run.page;
    if (p["viewed"].is_null() || !p["ready"].get<bool>()) return false;
    // Out of the field once, as for the capture: a second Escape would close the file.
    if (p["editing"].get<bool>()) {
      if (*turn_ticks >= 0) run.key("Escape");
      *turn_ticks = -10;
      return false;
    }
    if (++*turn_ticks < 5) return false;
    const std::string turned = p["viewed"].get<std::string>();
    const auto& rows = p["rows"];
    turned_index = size_t(std::find(rows.begin(), rows.end(), Json(turned)) - rows.begin());
    run.key("r");
    return true;
  });
  moments.step(run, "viewed-4-turned", 30, drawn);
  // The screenshot once the dialog has faded in.
  run.act(
      "? opens the keyboard's shortcuts dialog", [&](const Json&) { run.key("question"); },
      [&, shown = std::make_shared<int>(0)](const Json& p) {
        if (p["dialogs"].empty() || ++*shown < 11) return false;
        run.screenshot("road-shortcuts-dialog.png");
        return true;
      });
  run.act(
      "Escape closes the shortcuts dialog", [&](const Json&) { run.key("Escape"); },
      [](const Json& p) { return p["dialogs"].empty(); });

  // The viewed file's info and report dialogs, then the menu's account and release notes.
  std::vector<std::string> dialogs_seen;
  // ROAD_MEMORY_EACH_DIALOG=1: a reading after each of them too.
  const bool each_dialog = std::getenv("ROAD_MEMORY_EACH_DIALOG") != nullptr;
  const auto after_dialog = [&](const std::string& moment) {
    if (each_dialog) moments.step(run, moment, 20);
  };
  after_dialog("shortcuts");
  open_and_close_dialog(run, "File info", {"fileInfo"}, "road-file-info-dialog.png", dialogs_seen);
  after_dialog("file-info");
  open_and_close_dialog(run, "Report this file", {"report"}, "road-report-dialog.png", dialogs_seen);
  after_dialog("report");
  open_and_close_dialog(run, "Account", {"menu", "account"}, "road-account-dialog.png", dialogs_seen);
  after_dialog("account");
  open_and_close_dialog(run, "What's new", {"menu", "whatsNew"}, "road-whats-new-dialog.png", dialogs_seen);
  after_dialog("whats-new");

  // The template: the settings dialog adds the original name, and saves.
  run.click_until("the settings dialog opens", "settingsButton", [](const Json& p) { return p["settings"].get<bool>(); });
  click_when_shown(run, "the original name is added to the template", "originalName", "road-settings-dialog.png");
  run.step("Save keeps the template and closes the dialog", [&, ticks = std::make_shared<int>(0)] {
    run.probe();
    if (*ticks > 0 && !(*run.page)["settings"].get<bool>()) return true;
    // Again now and then: a click while the dialog still moves in may miss.
    const Json& save = (*run.page)["spots"]["save"];
    if (!save.is_null() && (*ticks)++ % 20 == 0) run.click(save);
    return false;
  });

  after_dialog("settings");
  // A data rule: in the rail, rules on and the titles in Title Case, applied.
  run.click_until("the data-rules rail opens", "rulesButton", [](const Json& p) { return p["rail"].get<bool>(); });
  click_when_shown(run, "the rules are switched on", "rulesSwitch");
  click_when_shown(run, "the sheet titles' case opens its choices", "titleCase");
  click_when_shown(run, "Title Case is chosen", "titleCaseOption");
  click_when_shown(run, "Apply is clicked once the choices have closed over it", "apply", "road-rules-rail.png",
                   [](const Json& p) { return p["spots"]["titleCaseOption"].is_null(); });
  run.step("the sheet titles are put in Title Case", [&, ticks = std::make_shared<int>(0)] {
    run.probe();
    const Json& p = *run.page;
    if (!p["applied"].get<bool>()) {
      if (++*ticks % 20 == 0 && !p["spots"]["apply"].is_null()) run.click(p["spots"]["apply"]);
      return false;
    }
    for (const auto& out : p["outputs"])
      if (out.get<std::string>().find("Floor Plan - Level 1") != std::string::npos) return true;
    return false;
  });
  run.click_until("the rail closes", "rulesButton", [](const Json& p) { return !p["rail"].get<bool>(); });
  moments.step(run, "dialogs", 20);

  // Renamed in place on disk, then exported as copies.
  run.click_until("checking all rows offers Rename All", "checkAll", [](const Json& p) { return e2e::button_enabled(p, "Rename All"); });
  std::vector<std::string> toasts;
  run.press("Rename All renames the files on disk and says so", "Rename All", [&](const Json& p) {
    if (!e2e::has_toast(p, "20 renamed")) return false;
    toasts = p["toasts"].get<std::vector<std::string>>();
    run.screenshot("road-renamed.png");
    return true;
  });
  run.choose_folder_after("Export All asks for the output folder", "Export All", output);
  run.step("the copies are exported there and the toast says so", [&] {
    run.probe();
    if (!e2e::has_toast(*run.page, "Exported 20 files")) return false;
    toasts = (*run.page)["toasts"].get<std::vector<std::string>>();
    run.screenshot("road-exported.png");
    return true;
  });
  moments.step(run, "exported", 20);
  // Left alone a while: what the engine gives back by itself.
  moments.step(run, "end", 300);
  // Measured while the program is still up after the road's work, before a restart gives
  // back what the work took.
  Memory memory;
  run.step("the program's resident memory is read", [&] {
    memory = resident_memory();
    return true;
  });
  run.time_limit = std::chrono::seconds(moments.on() ? 420 + 10 * std::atoi(std::getenv("ROAD_MEMORY_HOLD") ?: "0") : 240);
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  EXPECT_LE(most_uploading, 6u);
  EXPECT_EQ(reviewed.size(), 3u);
  EXPECT_EQ(dialogs_seen, std::vector<std::string>({"File info", "Report this file", "Account", "What's new"}));
  // The line clicked was the sheet number printed on the drawing.
  EXPECT_EQ(captured, std::vector<std::string>(3, "A-101"));
  // On disk: the sources renamed in place to the names the table shows, and a copy of each
  // under the same name in the output folder.
  const auto pdfs_in = [](const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".pdf") found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  std::vector<std::string> outputs = (*run.page)["outputs"].get<std::vector<std::string>>();
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs.size(), 20u);
  EXPECT_EQ(pdfs_in(drawings), outputs);
  EXPECT_EQ(pdfs_in(output), outputs);
  // The template's original name at the end, and the rule's Title Case in the titles.
  for (const auto& name : outputs) {
    EXPECT_EQ(name.find("PLAN"), std::string::npos) << name;
    EXPECT_TRUE(name.find(" A-1") != std::string::npos || name.find(" S-201-turned.pdf") != std::string::npos) << name;
  }
  // Every toast's text, as the user read it.
  EXPECT_EQ(toasts, std::vector<std::string>({"20 renamed", "Exported 20 files" + output.string() + "Open Folder"}));
  // The turned sheet's copy carries a quarter turn more than its source; the others none.
  const auto page_rotation = [](const fs::path& pdf) {
    const std::string command = "qpdf --qdf --object-streams=disable '" + pdf.string() + "' - 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
      pclose(pipe);
    }
    const size_t at = text.find("/Rotate ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 8);
  };
  // The turned sheet's copy carries a quarter turn more than its source (renamed in place,
  // never rewritten); the other copies as their sources.
  const std::vector<std::string> in_order = (*run.page)["outputs"].get<std::vector<std::string>>();
  ASSERT_LT(turned_index, in_order.size());
  for (size_t i = 0; i < in_order.size(); ++i) {
    // S-201 is drawn sideways in its own file (/Rotate 90 over a landscape page, so its text
    // runs downwards in view); the rotation seeded from the OCR's page angle (270) sets it
    // upright, so its copy carries /Rotate 0 rather than its source's turn.
    const int seeded = in_order[i].find("S-201") != std::string::npos ? 270 : 0;
    const int source = page_rotation(drawings / in_order[i]);
    EXPECT_EQ(page_rotation(output / in_order[i]), (source + seeded + (i == turned_index ? 90 : 0)) % 360) << in_order[i];
  }
  // Restarted: the same list, names and all; exporting again into the folder kept from the
  // first run (so no dialog) finds every copy up to date and touches no file.
  const std::map<fs::path, std::string> before = files_as_they_are(home.dir());
  ProgramRun again(x, kProbe);
  again.page_start_script = kStallMeter;
  again.step("after a restart the same list is shown", [&] {
    again.probe();
    if (!again.page || (*again.page)["outputs"] != (*run.page)["outputs"]) return false;
    again.screenshot("road-restarted.png");
    return true;
  });
  // The checks are not kept over a restart; with none, export would act on no file.
  again.click_until("checking all rows offers Export All again", "checkAll",
                    [](const Json& p) { return e2e::button_enabled(p, "Export All"); });
  std::vector<std::string> toasts_again;
  again.press("exporting again says the copies are up to date", "Export All", [&](const Json& p) {
    if (!e2e::has_toast(p, "Copies already up to date")) return false;
    toasts_again = p["toasts"].get<std::vector<std::string>>();
    again.screenshot("road-export-unchanged.png");
    return true;
  });
  moments.step(again, "restarted", 20);
  again.run();
  EXPECT_EQ(again.failure, "");
  EXPECT_EQ(again.done, again.step_names());
  EXPECT_EQ(toasts_again, std::vector<std::string>({"Copies already up to date" + output.string() + "Open Folder"}));
  // Sources and copies alike: same names, same bytes, same modification times.
  const std::map<fs::path, std::string> after = files_as_they_are(home.dir());
  const auto user_files = [&](const std::map<fs::path, std::string>& all) {
    std::map<fs::path, std::string> kept;
    for (const auto& [path, state] : all)
      if (path.parent_path() == drawings || path.parent_path() == output) kept[path] = state;
    return kept;
  };
  EXPECT_EQ(user_files(before).size(), 41u);  // twenty sources, the text file, twenty copies
  EXPECT_EQ(user_files(after), user_files(before));

  std::printf("road: 20 drawings from drop to processed in %.1f s; longest interface stall %.0f ms\n",
              std::chrono::duration<double>(processed - dropped).count(), longest_stall);
  std::printf("road: resident memory after the road %.0f MB (program %.0f MB + %d web engine processes %.0f MB)\n",
              (memory.program_kb + memory.web_kb) / 1024.0, memory.program_kb / 1024.0, memory.web_processes,
              memory.web_kb / 1024.0);
  // Page frame numbers read as 0 without root: then every page is the same one.
  if (memory.once_kb > 4 * 1024)
    std::printf("road: the same with each page counted once %.0f MB\n", memory.once_kb / 1024.0);
  EXPECT_GT(memory.program_kb, 0);
  XCloseDisplay(x);

#ifdef UPDATE_TEST
  // The benchmark reads the road's memory only.
  if (moments.on()) return;
  // Last, the installed program itself, on this home, keyring and list: it finds a signed
  // update on a loopback release host, installs it and comes back up on the new version.
  // Its screenshots go with the road's; the user's files stay as they were.
  setenv("LUNVAR_KEEP_SESSION", "1", 1);
  const std::string update = std::string(UPDATE_TEST) + " '" + (fs::current_path() / "screens" / "road-update").string() + "'";
  const int status = std::system(update.c_str());
  unsetenv("LUNVAR_KEEP_SESSION");
  ASSERT_TRUE(WIFEXITED(status)) << update;
  if (WEXITSTATUS(status) == 77) {
    std::printf("road: the update leg was skipped (see above)\n");
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << update;
    EXPECT_EQ(user_files(files_as_they_are(home.dir())), user_files(before));
  }
#endif
}

}  // namespace
