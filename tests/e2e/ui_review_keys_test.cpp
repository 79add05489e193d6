// A review from the keyboard in the program's own window under a virtual display, against
// the service double at the build's own address: three drawings added through the open
// dialog that Ctrl+O brings up, a row's context menu opened with a real right click and
// closed with Escape, then each file viewed, armed for capture, disarmed and accepted by
// keys alone, as XTest types them. A probe script reports what the page shows; screenshots
// of the menu and the reviewed list are kept in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/context.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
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
  window.__WEFT__.invoke('ui_probe_report', {
    rows: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
    labels: rows.map((row) => row.querySelector('[data-status]')?.textContent),
    firstRow: rows.length ? middle(rows[0]) : null,
    viewed: document.querySelector('[data-capture-panel]') ? document.querySelector('[data-row-id][data-viewed] [title]')?.getAttribute('title') ?? null : null,
    menu: menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((i) => i.textContent) : null,
    focusedRow: active?.closest?.('[data-row-id]')?.querySelector('[title]')?.getAttribute('title') ?? null,
    armed: !!document.querySelector('[data-ocr-overlay]'),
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
};

bool all_labelled(const Json& page, size_t count, const std::string& label) {
  if (page["labels"].size() != count) return false;
  for (const auto& l : page["labels"])
    if (l != label) return false;
  return true;
}

TEST(ReviewByKeyboard, ThreeDrawingsAddedWithCtrlOAreReviewedByKeysAlone) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  if (lunvar::generate_context().extra_certificate.pem.empty())
    GTEST_SKIP() << "built without EXTRA_TRUSTED_CERTIFICATE (scripts/test sets it to the double's)";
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
  // The window takes the keyboard once it is clicked; the empty state's corner holds nothing.
  run.step("the workspace is shown and focused", [&] {
    run.probe();
    if (!run.page) return false;
    run.click(Json{{"x", 4}, {"y", 300}}, 1);
    return true;
  });
  int chooser_ticks = 0;
  auto opened = std::make_shared<int>(0);
  run.step("Ctrl+O opens the file dialog, and three drawings are chosen", [&, opened] {
    // A key the page does not listen for yet is pressed again.
    if ((*opened)++ % 30 == 0) run.key(XK_o, true);
    GtkFileChooser* chooser = e2e::visible_file_chooser();
    if (!chooser) return false;
    if (chooser_ticks++ == 0) gtk_file_chooser_set_current_folder(chooser, drawings.c_str());
    // The folder holds the three drawings alone; once it is listed, all of it is chosen.
    if (chooser_ticks < 10) return false;
    if (chooser_ticks == 10) gtk_file_chooser_select_all(chooser);
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    const guint count = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    if (count < names.size()) return false;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return true;
  });
  run.step("the three are processed and await review", [&] {
    run.probe();
    return run.page && all_labelled(*run.page, 3, "Review");
  });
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
  run.press("Ctrl+Down views the first file", XK_Down, true, [](const Json& p) { return p["viewed"] == "k1.pdf"; });
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    const std::string next = i + 1 < names.size() ? names[i + 1] : name;
    run.press("c arms the capture on " + name, XK_c, false, [](const Json& p) { return p["armed"].get<bool>(); });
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

}  // namespace
