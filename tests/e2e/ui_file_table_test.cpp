// The file table in the program's own window under a virtual display: three PDFs dropped
// from another window, then the first row dragged by its handle with the real pointer onto
// the third. The list takes the new order, and the program started again shows the same
// order from its database. Each run is a process of its own (this test program started
// again for one phase), on its own display; a probe script reports what the page shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/drag_source.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
// Last: it brings in Xlib, whose macros clash with the headers above.
#include "tests/e2e/window_steps.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;

constexpr const char* kProbe = R"JS(
(() => {
  if (!document.querySelector('[data-workspace]') || !window.__WEFT__) return;
  const card = document.querySelector('[data-empty-state]');
  const middle = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const rows = [...document.querySelectorAll('[data-file-table] [data-row-id]')]
    .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
  window.__WEFT__.invoke('ui_probe_report', {
    target: card ? middle(card) : null,
    names: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
    handles: rows.map((row) => middle(row.querySelector('[data-drag-handle]'))),
    centres: rows.map(middle),
  });
})();
)JS";

constexpr const char* kPhase = "LUNVAR_FILE_TABLE_PHASE";
const std::vector<std::string> kNames{"A-101.pdf", "M-301-table.pdf", "S-201-turned.pdf"};
const std::vector<std::string> kDragged{"M-301-table.pdf", "S-201-turned.pdf", "A-101.pdf"};

// One run of the program: "drag" drops the PDFs and drags the first row onto the third;
// "restart" starts on what the first run left and reads the order.
void run_phase(const std::string& phase) {
  const bool dragging = phase == "drag";
  e2e::use_private_display();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const fs::path drawings = fs::path(std::getenv("HOME")) / "drawings";
  const auto& names = kNames;
  e2e::offered_uris().clear();
  for (const auto& name : names) {
    gchar* uri = g_filename_to_uri((drawings / name).c_str(), nullptr, nullptr);
    e2e::offered_uris().emplace_back(uri);
    g_free(uri);
  }

  std::optional<Json> page;

  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  commands.add("ui_probe_report", shell::sync_op([&](shell::Call& call) -> Json {
                 page = call.args;
                 return nullptr;
               }));
  builder.command_handler(commands.handler());

  e2e::WindowDriver driver(x);
  GtkWidget* source = nullptr;
  auto probe = [&] {
    page.reset();
    driver.window()->eval(kProbe);
  };
  auto listed = [&](const std::vector<std::string>& order) {
    return page && (*page)["names"] == Json(order);
  };

  // A pointer path walked one step per tick, the button pressed at its start.
  e2e::PointerPath path;
  const std::pair<int, int> source_middle{1750, 1050};

  e2e::Steps steps;
  // The probe answers on a later tick; each step looks at the last answer, then asks again.
  steps.emplace_back("the empty state is shown", [&] {
    if (page && !(*page)["target"].is_null()) {
      auto target = driver.to_root((*page)["target"]);
      if (!target) return false;
      path = e2e::PointerPath(source_middle, *target, 24);
      return true;
    }
    probe();
    return false;
  });
  int held = 0;
  steps.emplace_back("the three PDFs are dropped and listed in their order", [&] {
    if (!path.walk(driver, false)) return false;
    // A little jiggle keeps the drag reporting motion over the view, then the drop.
    if (held < 6) {
      driver.move_root(path.end().first + held % 2, path.end().second);
      if (++held == 6) driver.button(false);
      return false;
    }
    if (listed(names) && !(*page)["handles"].empty()) return true;
    probe();
    return false;
  });
  bool planned = false;
  steps.emplace_back("the first row, dragged by its handle onto the third, moves there", [&] {
    if (!planned) {
      auto from = driver.to_root((*page)["handles"][0]);
      auto onto = driver.to_root((*page)["centres"][2]);
      if (!from || !onto) return false;
      path = e2e::PointerPath(*from, {from->first, onto->second + 4}, 20);
      planned = true;
      return false;
    }
    if (path.walked() == path.size() / 2) driver.screenshot("file-table-dragging.png");
    if (!path.walk(driver, true)) return false;
    if (listed(kDragged)) {
      driver.screenshot("file-table-reordered.png");
      return true;
    }
    probe();
    return false;
  });
  if (!dragging) {
    steps.clear();
    steps.emplace_back("the list shows the dragged order again", [&] {
      if (listed(kDragged)) {
        driver.screenshot("file-table-restarted.png");
        return true;
      }
      probe();
      return false;
    });
  }

  e2e::StepRun run = e2e::run_steps(
      builder, steps,
      [&](shell::App& app) {
        host::startup_hook(app);
        driver.attach(dynamic_cast<shell::gtk::WebWindow*>(app.window("main")));
        source = e2e::uri_drag_source(source_middle.first - 100, source_middle.second - 100, 200,
                                      G_CALLBACK(e2e::offer_uris), nullptr);
      },
      std::chrono::seconds(90));
  if (source) gtk_widget_destroy(source);

  ASSERT_FALSE(run.error) << *run.error;
  EXPECT_EQ(run.failure, "");
  std::vector<std::string> expected{"the list shows the dragged order again"};
  if (dragging)
    expected = {"the empty state is shown", "the three PDFs are dropped and listed in their order",
                "the first row, dragged by its handle onto the third, moves there"};
  EXPECT_EQ(run.done, expected);
  if (page) SCOPED_TRACE(page->dump(2));
  XCloseDisplay(x);
}

// A phase is a test only in the process the window test starts for it.
class Phase : public testing::Test {
 public:
  explicit Phase(std::string phase) : phase_(std::move(phase)) {}
  void TestBody() override { run_phase(phase_); }

 private:
  std::string phase_;
};

TEST(FileTableWindow, ARowDraggedByItsHandleMovesAndKeepsItsPlaceAfterARestart) {
  e2e::TempHome home("lunvar-file-table-e2e");
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  for (const auto& name : kNames) fs::copy_file(fixtures / name, drawings / name);
  // This program, named by its path: in the shell that runs the command /proc/self is the shell.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(self.find('\''), std::string::npos);
  auto run = [&](const std::string& phase) {
    const std::string command = std::string(kPhase) + "=" + phase + " '" + self + "' '--gtest_filter=FileTablePhase.*'";
    return std::system(command.c_str());
  };
  ASSERT_EQ(run("drag"), 0);
  EXPECT_EQ(run("restart"), 0);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* phase = std::getenv(kPhase)) {
    const std::string name = phase;
    testing::RegisterTest("FileTablePhase", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [name]() -> testing::Test* { return new Phase(name); });
  }
  return RUN_ALL_TESTS();
}
