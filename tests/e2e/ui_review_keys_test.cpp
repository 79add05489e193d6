// A review from the keyboard in the program's own window under a virtual display, against
// the service double at the build's own address: three drawings added through the open
// dialog that Ctrl+O brings up, a row's context menu opened with a real right click and
// closed with Escape, then each file viewed, armed for capture, disarmed and accepted by
// keys alone, as XTest types them. A probe script reports what the page shows; screenshots
// of the menu and the reviewed list are kept in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/context.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;

constexpr const char* kProbe = R"JS(
(() => {
  if (!document.querySelector('[data-workspace]') || !window.__WEFT__) return;
  const middle = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const rows = [...document.querySelectorAll('[data-row-id]')];
  const menu = document.querySelector('[role="menu"]');
  const active = document.activeElement;
  if (window.__shows === undefined) {
    window.__shows = 0;
    let visible = false;
    new MutationObserver(() => {
      const w = document.querySelector('[data-page-wrapper]');
      const now = !!w && getComputedStyle(w).visibility === 'visible';
      if (now && !visible) window.__shows++;
      visible = now;
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
  }
  window.__WEFT__.invoke('ui_probe_report', {
    rows: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
    labels: rows.map((row) => row.querySelector('[data-status]')?.textContent),
    firstRow: rows.length ? middle(rows[0]) : null,
    viewport: document.querySelector('[data-preview-viewport]') ? middle(document.querySelector('[data-preview-viewport]')) : null,
    viewed: document.querySelector('[data-capture-panel]') ? document.querySelector('[data-row-id][data-viewed] [title]')?.getAttribute('title') ?? null : null,
    menu: menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((i) => i.textContent) : null,
    focusedRow: active?.closest?.('[data-row-id]')?.querySelector('[title]')?.getAttribute('title') ?? null,
    armed: !!document.querySelector('[data-ocr-overlay]'),
    // Capture armed on the sheet number, whether or not its text lines are drawn yet.
    numberArmed: document.querySelector('[data-field="sheet_number"] button[aria-pressed="true"]') !== null,
    // The times a sheet became visible, and whether the one in front stands upright (the
    // drawings are landscape, so a quarter turn stands them up).
    shows: window.__shows,
    upright: (() => { const c = document.querySelector('canvas[data-front]'); return !!c && c.width > 0 && c.width < c.height; })(),
  });
})();
)JS";

// The program run every window test uses, signed in as an earlier version left its token:
// in local storage.
struct ReviewRun : e2e::ProgramRun {
  explicit ReviewRun(Display* x) : ProgramRun(x, kProbe) {
    page_start_script = "localStorage.setItem('lunvar_token', 'service-double-token');";
    drag_source = false;  // the drawings come through the open dialog
  }

  void eval(const char* script) { driver().window()->eval(script); }

  // Two keys as a practised user types them: the second within a few milliseconds of the first.
  void keys(KeySym first, bool first_ctrl, KeySym second) {
    key(first, first_ctrl);
    key(second);
  }
};

bool all_labelled(const Json& page, size_t count, const std::string& label) {
  if (page["labels"].size() != count) return false;
  for (const auto& l : page["labels"])
    if (l != label) return false;
  return true;
}

// The window focused, the drawings in `folder` added through the dialog Ctrl+O opens, and
// processed until they await review.
void add_by_ctrl_o(ReviewRun& run, const fs::path& folder, size_t count) {
  // The window takes the keyboard once it is clicked; the empty state's corner holds nothing.
  run.step("the workspace is shown and focused", [&run] {
    run.probe();
    if (!run.page) return false;
    run.click(Json{{"x", 4}, {"y", 300}}, 1);
    return true;
  });
  auto chooser_ticks = std::make_shared<int>(0);
  auto opened = std::make_shared<int>(0);
  run.step("Ctrl+O opens the file dialog, and the drawings are chosen", [&run, folder, count, opened, chooser_ticks] {
    // A key the page does not listen for yet is pressed again.
    if ((*opened)++ % 30 == 0) run.key(XK_o, true);
    GtkFileChooser* chooser = e2e::visible_file_chooser();
    if (!chooser) return false;
    if ((*chooser_ticks)++ == 0) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // The folder holds the drawings alone; once it is listed, all of it is chosen.
    if (*chooser_ticks < 10) return false;
    if (*chooser_ticks == 10) gtk_file_chooser_select_all(chooser);
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    const guint listed = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    if (listed < count) return false;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return true;
  });
  run.step("the drawings are processed and await review", [&run, count] {
    run.probe();
    return run.page && all_labelled(*run.page, count, "Review");
  });
}

TEST(ReviewByKeyboard, ThreeDrawingsAddedWithCtrlOAreReviewedByKeysAlone) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-review-keys-e2e");
  // The secret store then answers at once that it is not there.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.dir() + "/no-bus").c_str(), 1);
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  const std::vector<std::string> names = {"k1.pdf", "k2.pdf", "k3.pdf"};
  for (const auto& name : names) fs::copy_file(fixtures / "A-101.pdf", drawings / name);

  ReviewRun run(x);
  add_by_ctrl_o(run, drawings, names.size());
  auto clicked = std::make_shared<int>(0);
  run.step("a right click on a row opens its menu, for that file", [&, clicked] {
    run.probe();
    if (!run.page) return false;
    if ((*run.page)["menu"].is_array() && (*run.page)["viewed"] == "k1.pdf") {
      run.screenshot("review-keys-row-menu.png");
      return true;
    }
    if ((*clicked)++ % 20 == 0) run.click((*run.page)["firstRow"], 3);
    return false;
  });
  run.press("Escape closes the menu and the focus goes back to the row", XK_Escape, false,
            [](const Json& p) { return p["menu"].is_null() && p["focusedRow"] == "k1.pdf"; });
  run.press("Escape again closes the viewed file", XK_Escape, false, [](const Json& p) { return p["viewed"].is_null(); });
  // From no file viewed, c comes before the capture panel has had its first frame.
  run.act("Ctrl+Down and c at once view the first file and arm its capture",
          [&](const Json&) { run.keys(XK_Down, true, XK_c); },
          [](const Json& p) { return p["viewed"] == "k1.pdf" && p["armed"].get<bool>(); });
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    const std::string next = i + 1 < names.size() ? names[i + 1] : name;
    if (i > 0) run.press("c arms the capture on " + name, XK_c, false, [](const Json& p) { return p["armed"].get<bool>(); });
    run.press("Escape disarms it", XK_Escape, false, [](const Json& p) { return !p["armed"].get<bool>(); });
    run.press("Ctrl+Enter accepts " + name + " and moves on", XK_Return, true, [=](const Json& p) {
      for (size_t r = 0; r < p["rows"].size(); ++r)
        if (p["rows"][r] == name && p["labels"][r] == "Review") return false;
      return p["viewed"] == next;
    });
  }
  run.step("all three are accepted", [&] {
    run.probe();
    if (!run.page || !all_labelled(*run.page, 3, "Accepted")) return false;
    run.screenshot("review-keys-reviewed.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.result.failure, "");
  EXPECT_EQ(run.result.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  EXPECT_EQ((*run.page)["rows"], Json(names));
  XCloseDisplay(x);
}

// A practised user's speed: R within a few milliseconds of Down, and Ctrl+Down with capture
// armed, while the page in view is still the previous file's. Each turn lands on the file
// moved to and starts from that file's own rotation; capture stays armed on the file moved to.
TEST(ReviewByKeyboard, ATurnAndACaptureRightAfterAMoveLandOnTheFileMovedTo) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-review-speed-e2e");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.dir() + "/no-bus").c_str(), 1);
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "pdf";
  const fs::path drawings = fs::path(home.dir()) / "drawings";
  fs::create_directories(drawings);
  for (const char* name : {"s1.pdf", "s2.pdf", "s3.pdf"}) fs::copy_file(fixtures / "A-101.pdf", drawings / name);

  ReviewRun run(x);
  add_by_ctrl_o(run, drawings, 3);
  // What the page showed once each move's sheet was drawn, by step.
  std::map<std::string, Json> seen;
  // A step that types `act`, then waits until `name`'s sheet is drawn after it.
  auto move = [&](const std::string& step, std::function<void()> act, const std::string& name) {
    auto base = std::make_shared<std::optional<int>>();
    run.step(step, [&, step, act, name, base] {
      if (!*base) {
        if (!run.page) return false;
        *base = (*run.page)["shows"].get<int>();
        act();
        return false;
      }
      run.probe();
      const Json& p = *run.page;
      if (p["viewed"] != name || p["shows"].get<int>() <= **base) return false;
      seen[step] = p;
      return true;
    });
  };
  // From the file table, where the panel leaves the focus alone.
  move("a click on the first row views s1", [&] { run.click((*run.page)["firstRow"], 1); }, "s1.pdf");
  run.press("R turns s1 upright", XK_r, false, [](const Json& p) { return p["upright"].get<bool>(); });
  move("Down then R at once", [&] { run.keys(XK_Down, false, XK_r); }, "s2.pdf");
  move("Up views s1 again", [&] { run.key(XK_Up); }, "s1.pdf");
  move("Down views s2 again", [&] { run.key(XK_Down); }, "s2.pdf");
  // From the viewer: the panel's automatic focus of the next file's first field then runs.
  run.step("a click on the page focuses the viewer", [&] {
    run.click((*run.page)["viewport"], 1);
    return true;
  });
  run.press("c arms the capture on s2", XK_c, false, [](const Json& p) { return p["numberArmed"].get<bool>(); });
  // The move renders later than the panel's automatic focus would come, as on a large sheet
  // or a busy machine: the first change the page's rendering makes to the document after the
  // key is held up for 90 ms.
  run.step("the next Ctrl+Down will render slowly", [&] {
    run.eval(R"JS(window.addEventListener('keydown', function slow(e) {
      if (e.key !== 'ArrowDown' || !e.ctrlKey) return;
      window.removeEventListener('keydown', slow, true);
      const set = Element.prototype.setAttribute;
      Element.prototype.setAttribute = function (...args) {
        Element.prototype.setAttribute = set;
        const until = performance.now() + 90;
        while (performance.now() < until) {}
        return set.apply(this, args);
      };
    }, true);)JS");
    return true;
  });
  move("Ctrl+Down moves to s3 with capture armed", [&] { run.key(XK_Down, true); }, "s3.pdf");
  auto settled = std::make_shared<int>(0);
  run.step("well after the move's automatic focus", [&, settled] {
    run.probe();
    if (++*settled < 10 || !run.page) return false;
    seen["after the move"] = *run.page;
    run.screenshot("review-keys-after-fast-moves.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.result.failure, "");
  EXPECT_EQ(run.result.done, run.step_names());
  // s2 turned from its own 0 to 90 (upright), not from s1's 90 to 180; both kept as stored.
  EXPECT_TRUE(seen["Down then R at once"]["upright"].get<bool>()) << seen["Down then R at once"].dump(2);
  EXPECT_TRUE(seen["Up views s1 again"]["upright"].get<bool>());
  EXPECT_TRUE(seen["Down views s2 again"]["upright"].get<bool>());
  EXPECT_TRUE(seen["after the move"]["numberArmed"].get<bool>()) << seen["after the move"].dump(2);
  EXPECT_TRUE(seen["after the move"]["armed"].get<bool>());
  XCloseDisplay(x);
}

}  // namespace
