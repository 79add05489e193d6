// Capture from the drawing in the program's own window under a virtual display, against the
// service double: two drawings dragged in with the real pointer are uploaded and processed; the
// first row clicked, the sheet number's target pressed, and the OCR lines of the title block
// clicked on the drawn page: the number, then the title built from two lines. Mod+Enter moves
// on (nothing is left to accept) with capture armed again; there the sheet number is clicked
// and Mod+Enter accepts. The double's record of each file is read back. A screenshot of each
// state is kept in the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "host/services.h"
#include "shell/services/secret/secret_store.h"
#include "tests/e2e/drag_source.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings Xlib, whose macros clash with the headers above.
#include "tests/e2e/window_pointer.h"
#include "tests/e2e/window_steps.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;

// The token the double requires, in a secret store of the test's own: the window tests run no
// desktop secret service.
class MemoryStore : public shell::services::secret::SecretStore {
 public:
  std::optional<std::string> get(const std::string& key) override {
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void set(const std::string& key, const std::string& value) override { values_[key] = value; }
  void remove(const std::string& key) override { values_.erase(key); }

 private:
  std::map<std::string, std::string> values_{{"lunvar_token", "service-double-token"}};
};

// What the page shows; the title block's lines are the drawn shapes in the page's lower-right
// quarter, top to bottom (project name, title, sheet number).
constexpr const char* kProbe = R"JS(
(() => {
  if (!document.querySelector('[data-workspace]') || !window.__WEFT__) return;
  const middle = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const card = document.querySelector('[data-empty-state]');
  const row = document.querySelector('[data-row-id]');
  const target = document.querySelector('[aria-label="Capture Sheet Number from drawing"]');
  const field = (name) => [...document.querySelectorAll('[data-capture-panel] input, [data-capture-panel] textarea')]
    .find((el) => el.closest('[data-field]')?.getAttribute('data-field') === name);
  const svg = document.querySelector('[data-ocr-overlay]');
  let block = [];
  if (svg) {
    const page = svg.getBoundingClientRect();
    block = [...svg.querySelectorAll('polygon')].map(middle)
      .filter((c) => c.x > page.left + page.width / 2 && c.y > page.top + page.height / 2)
      .sort((a, b) => a.y - b.y);
  }
  if (!window.__feedback) {
    window.__feedback = 'asking';
    fetch(location.protocol === 'lunvar:' ? 'https://127.0.0.1:47321/__control/documents' : '/__control/documents')
      .then((r) => r.json()).then((d) => { window.__feedback = d; }, (e) => { window.__feedback = String(e); });
  }
  window.__WEFT__.invoke('capture_probe_report', {
    empty: card ? middle(card) : null,
    row: row ? middle(row) : null,
    statuses: [...document.querySelectorAll('[data-row-id] [data-status]')].map((el) => el.getAttribute('data-status')),
    shown: document.querySelector('[data-capture-panel] [title]')?.getAttribute('title') ?? null,
    target: target ? { ...middle(target), enabled: !target.disabled } : null,
    number: field('sheet_number')?.value ?? null,
    title: field('sheet_title')?.value ?? null,
    titlePlaceholder: field('sheet_title')?.placeholder ?? null,
    block,
    marked: svg ? svg.querySelectorAll('polygon[data-marked]').length : 0,
    feedback: window.__feedback,
  });
  if (window.__feedback !== 'asking') window.__feedback = null;
})();
)JS";

TEST(CaptureWindow, SheetNumberAndTitleClickedOnTheDrawing) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-capture-e2e");
  // The build's service address is fixed: the double listens there.
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321", "--step-ms", "200"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);

  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  e2e::offered_uris().clear();
  for (const char* name : {"plan.pdf", "second.pdf"}) {
    fs::copy_file(fs::path(LUNVAR_FIXTURES) / "pdf" / "A-101.pdf", drawings / name);
    gchar* uri = g_filename_to_uri((drawings / name).c_str(), nullptr, nullptr);
    e2e::offered_uris().emplace_back(uri);
    g_free(uri);
  }

  std::optional<Json> page;
  std::optional<Json> feedback;
  shell::Builder builder;
  host::register_services(builder, std::make_shared<MemoryStore>());
  shell::CommandRegistry commands = host::host_commands();
  commands.add("capture_probe_report", shell::sync_op([&](shell::Call& call) -> Json {
                 page = call.args;
                 if ((*page)["feedback"].is_array()) feedback = (*page)["feedback"];
                 return nullptr;
               }));
  builder.command_handler(commands.handler());

  e2e::WindowDriver driver(x);
  GtkWidget* source = nullptr;
  auto probe = [&] { driver.window()->eval(kProbe); };
  // The page reports what it has drawn; a place it has not drawn (yet) is null and is clicked next time.
  auto click = [&](const Json& at) { driver.click(at); };
  auto shot = [&](const char* name) { driver.screenshot(name); };

  e2e::PointerPath path;
  const std::pair<int, int> source_middle{1750, 1050};
  e2e::Steps steps;
  steps.emplace_back("the empty state is shown", [&] {
    probe();
    if (!page || (*page)["empty"].is_null()) return false;
    auto target = driver.to_root((*page)["empty"]);
    if (!target) return false;
    path = e2e::PointerPath(source_middle, *target, 24);
    return true;
  });
  bool released = false;
  steps.emplace_back("the drawing is dropped and processed", [&] {
    if (!path.walk(driver, false)) return false;
    if (!released) {
      driver.move_root(path.end().first + 1, path.end().second);
      driver.button(false);
      released = true;
      return false;
    }
    probe();
    return page && (*page)["statuses"] == Json({"completed", "completed"});
  });
  int wait = 0;
  steps.emplace_back("the clicked row shows its fields, capture possible", [&] {
    probe();
    if (!(*page)["target"].is_null() && (*page)["target"]["enabled"].get<bool>() && (*page)["number"] == "A-101") return true;
    if (wait++ % 20 == 0) click((*page)["row"]);
    return false;
  });
  wait = 0;
  steps.emplace_back("the armed sheet number lays the text lines over the drawing", [&] {
    probe();
    if ((*page)["block"].size() >= 3 && (*page)["number"] == "") {
      shot("capture-armed.png");
      return true;
    }
    if (wait++ % 20 == 0) click((*page)["target"]);
    return false;
  });
  int clicks = 0;
  steps.emplace_back("the sheet number clicked on the drawing arms the title", [&] {
    probe();
    if ((*page)["number"] == "A-101" && (*page)["title"] == "") return true;
    if (clicks++ % 20 == 0) click((*page)["block"][2]);
    return false;
  });
  // One line at a time, each clicked again only while the title still lacks it.
  int title_clicks = 0;
  steps.emplace_back("two more lines build the title", [&] {
    probe();
    const Json& title = (*page)["title"];
    if (title == "FLOOR PLAN - LEVEL 1 HARBOR VIEW CLINIC") {
      shot("capture-title.png");
      return true;
    }
    if (title_clicks++ % 20 != 0) return false;
    if (title == "") click((*page)["block"][1]);
    else if (title == "FLOOR PLAN - LEVEL 1") click((*page)["block"][0]);
    return false;
  });
  auto mod_enter = [&] { driver.key(XK_Return, true); };
  bool pressed = false;
  steps.emplace_back("Mod+Enter with nothing left to accept moves on and arms the sheet number again", [&] {
    if (!pressed) {
      mod_enter();
      pressed = true;
      return false;
    }
    probe();
    return (*page)["shown"] == "second.pdf" && (*page)["number"] == "" && (*page)["block"].size() >= 3;
  });
  int second_clicks = 0;
  steps.emplace_back("the sheet number clicked on the second drawing", [&] {
    probe();
    if ((*page)["number"] == "A-101" && (*page)["title"] == "") return true;
    if (second_clicks++ % 20 == 0) click((*page)["block"][2]);
    return false;
  });
  bool accepted = false;
  steps.emplace_back("Mod+Enter accepts the second file and the double recorded both", [&] {
    if (!accepted) {
      mod_enter();
      accepted = true;
      return false;
    }
    probe();
    if (!feedback) return false;
    size_t seen = 0;
    for (const auto& doc : *feedback) seen += doc["metadata"].size();
    return seen >= 5;
  });

  e2e::StepRun run = e2e::run_steps(
      builder, steps,
      [&](shell::App& app) {
        host::startup_hook(app);
        driver.attach(dynamic_cast<shell::gtk::WebWindow*>(app.window("main")));
        source = e2e::uri_drag_source(source_middle.first - 100, source_middle.second - 100, 200,
                                      G_CALLBACK(e2e::offer_uris), nullptr);
      },
      std::chrono::seconds(120), [&] { shot("capture-timeout.png"); });
  if (source) gtk_widget_destroy(source);
  XCloseDisplay(x);

  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(page);
  SCOPED_TRACE(page->dump(2));
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done.size(), steps.size());
  ASSERT_TRUE(feedback);
  std::map<std::string, Json> by_file;
  for (const auto& doc : *feedback) by_file[doc["filename"].get<std::string>()] = doc["metadata"];
  EXPECT_EQ(by_file["plan.pdf"], Json::parse(R"([
              {"fields": {"sheet_number": "A-101"}, "event": "corrected"},
              {"fields": {"sheet_title": "FLOOR PLAN - LEVEL 1"}, "event": "corrected"},
              {"fields": {"sheet_title": "FLOOR PLAN - LEVEL 1 HARBOR VIEW CLINIC"}, "event": "corrected"}
            ])"));
  // The title was armed, so emptied on screen, but never changed: the stored one is confirmed.
  EXPECT_EQ(by_file["second.pdf"], Json::parse(R"([
              {"fields": {"sheet_number": "A-101"}, "event": "corrected"},
              {"fields": {"sheet_number": "A-101", "sheet_title": "FLOOR PLAN - LEVEL 1"}, "event": "confirmed"}
            ])"));
  EXPECT_EQ((*page)["marked"], 1);
}

}  // namespace
