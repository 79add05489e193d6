// The workspace in the program's own window under a virtual display. PDFs are dragged from
// another window with the real pointer, as from a file manager: while they are over the
// window the drop overlay covers the empty state; dropped, they are listed. Rows and toolbar
// buttons are clicked with the pointer. Without the service a viewed file is renamed from
// the toolbar; against the service double (at the build's own address) dropped files upload
// six at a time, are processed, renamed on disk by "Rename All" and exported by "Export All"
// into the folder chosen in the folder dialog. In the least window the program allows, the
// toolbar keeps every item in sight with files checked. A probe script reports what the
// page shows; a screenshot of each state is kept in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/gtk/window_state.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::button_enabled;
using e2e::has_toast;
using e2e::offer_drawings;
using e2e::ProgramRun;
using e2e::without_session_bus;
using shell::Json;

const std::string kProbe = e2e::workspace_probe(R"JS(
  const checkAll = document.querySelector('[aria-label="Select all rows"]');
  const sheetNumber = document.querySelector('[data-capture-place] input');
)JS", R"JS(
    firstRow: rows.length ? middle(rows[0]) : null,
    checkAll: checkAll ? middle(checkAll) : null,
    sheetNumber: sheetNumber ? middle(sheetNumber) : null,
    sheetNumberFocused: !!sheetNumber && document.activeElement === sheetNumber,
)JS");

TEST(WorkspaceWindow, DroppedPdfsAreListedAndAViewedOneIsRenamedFromTheToolbar) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-workspace-e2e");
  without_session_bus(home);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const fs::path drawings = offer_drawings(home, {"A-101.pdf", "S-201-turned.pdf"});

  ProgramRun run(x, kProbe);
  run.drag_files_onto_empty_state("workspace");
  run.step("the dropped PDFs are listed", [&] {
    run.probe();
    if (!run.page || (*run.page)["rows"].size() < 2 || (*run.page)["overlay"].get<bool>()) return false;
    run.screenshot("workspace-listed.png");
    return true;
  });
  run.click_until("a clicked row is viewed and can be renamed", "firstRow", [&](const Json& p) {
    return !p["viewed"].is_null() && !p["sheetNumber"].is_null() && button_enabled(p, "Rename File");
  });
  // Nothing is read from the drawing without the service: a file renamed now would get a
  // bare number for a name, so the user types its sheet number first.
  run.click_until("its sheet number field takes the keys", "sheetNumber",
                  [](const Json& p) { return p["sheetNumberFocused"].get<bool>(); });
  auto typed = std::make_shared<bool>(false);
  run.step("the typed sheet number names its output", [&, typed] {
    if (!*typed) {
      for (const char* k : {"A", "minus", "1", "0", "1"}) run.key(k);
      *typed = true;
    }
    run.probe();
    return run.page && (*run.page)["outputs"][0].get<std::string>().find("A-101") != std::string::npos;
  });
  int shown_for = 0;
  run.press("Rename File renames it on disk and says so", "Rename File", [&](const Json& p) {
    if (!has_toast(p, "1 renamed")) return false;
    // The screenshot once the toast has slid in.
    if (++shown_for < 10) return false;
    run.screenshot("workspace-renamed.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  // The file carries the output name its typed sheet number gives it.
  const std::string renamed = (*run.page)["outputs"][0];
  EXPECT_EQ((*run.page)["rows"], Json({renamed, "S-201-turned.pdf"}));
  EXPECT_NE(renamed.find("A-101"), std::string::npos);
  EXPECT_NE((*run.page)["toolbar"].get<std::string>().find("2 files"), std::string::npos);
  EXPECT_TRUE(fs::exists(drawings / renamed));
  EXPECT_FALSE(fs::exists(drawings / "A-101.pdf"));
  EXPECT_TRUE(fs::exists(drawings / "S-201-turned.pdf"));
  XCloseDisplay(x);
}

// The toolbar's items, each with its box and whether a click at its middle lands on it.
const std::string kToolbarProbe = e2e::workspace_probe(R"JS(
  const checkAll = document.querySelector('[aria-label="Select all rows"]');
  const bar = toolbar ? toolbar.getBoundingClientRect() : null;
  const items = toolbar ? [...toolbar.querySelectorAll('button, input, .fui-Caption1')]
    .filter((el) => !el.parentElement.closest('button') && el.getBoundingClientRect().width > 0)
    .map((el) => {
      const box = el.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        name: el.getAttribute('aria-label') || el.textContent.trim(),
        left: box.left,
        right: box.right,
        inside: box.left >= bar.left && box.right <= bar.right && box.right <= innerWidth,
        hit: el === hit || el.contains(hit),
      };
    }) : [];
)JS", R"JS(
    checkAll: checkAll ? middle(checkAll) : null,
    items,
    width: innerWidth,
)JS");

TEST(WorkspaceWindow, TheToolbarKeepsEveryItemInSightInTheLeastWindow) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("lunvar-workspace-narrow-e2e");
  without_session_bus(home);
  // As an earlier run left the window: at its least size.
  shell::gtk::WindowState least;
  least.width = 900;
  least.height = 600;
  ASSERT_TRUE(shell::gtk::write_window_states(
      fs::path(home.config_home()) / "com.korvenhall.lunvar" / ".window-state.json", {{"main", least}}));
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  offer_drawings(home, {"A-101.pdf", "S-201-turned.pdf"});

  ProgramRun run(x, kToolbarProbe);
  run.drag_files_onto_empty_state("workspace-narrow");
  run.step("the dropped PDFs are listed", [&] {
    run.probe();
    return run.page && (*run.page)["rows"].size() == 2 && !(*run.page)["overlay"].get<bool>();
  });
  run.click_until("both rows checked", "checkAll", [](const Json& p) {
    for (const auto& item : p["items"])
      if (item["name"] == "Rename All") return true;
    return false;
  });
  int settled = 0;
  run.step("the toolbar is drawn, with no tooltip over it", [&] {
    // The pointer leaves the window, and the checkbox's tooltip with it.
    if (settled == 0) {
      XTestFakeMotionEvent(x, -1, 1900, 1190, CurrentTime);
      XFlush(x);
    }
    run.probe();
    if (++settled < 10) return false;
    run.screenshot("workspace-narrow-toolbar.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  EXPECT_LE((*run.page)["width"].get<double>(), 910);
  std::vector<Json> items((*run.page)["items"].begin(), (*run.page)["items"].end());
  std::vector<std::string> names;
  for (const Json& item : items) {
    names.push_back(item["name"]);
    EXPECT_TRUE(item["inside"].get<bool>() && item["hit"].get<bool>()) << item.dump();
  }
  for (const char* name : {"Add Files", "Remove (2)", "Settings", "Export All", "Rename All", "Filter files", "2 files", "Data Rules"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  std::sort(items.begin(), items.end(), [](const Json& a, const Json& b) { return a["left"] < b["left"]; });
  for (size_t i = 1; i < items.size(); ++i)
    EXPECT_GE(items[i]["left"].get<double>(), items[i - 1]["right"].get<double>() - 0.5)
        << items[i - 1]["name"] << " and " << items[i]["name"] << " overlap";
  XCloseDisplay(x);
}

TEST(WorkspaceWindow, DroppedPdfsUploadSixAtATimeAndAreRenamedAndExportedFromTheToolbar) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-workspace-double-e2e");
  // At the build's own service address; the page signs in with the double's token.
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  std::vector<std::string> names;
  for (int i = 1; i <= 7; ++i) names.push_back("A-" + std::to_string(100 + i) + ".pdf");
  names.push_back("S-201-turned.pdf");
  const fs::path drawings = offer_drawings(home, names);
  const fs::path output = fs::path(home.dir()) / "exported";
  fs::create_directories(output);

  without_session_bus(home);
  ProgramRun run(x, kProbe);
  // The page signs in as an earlier version left its token: in local storage.
  run.page_start_script = "localStorage.setItem('lunvar_token', 'service-double-token');";
  run.drag_files_onto_empty_state("workspace-double");
  size_t most_uploading = 0;
  run.step("all eight are processed, never more than six uploading at once", [&] {
    run.probe();
    const Json& statuses = (*run.page)["statuses"];
    size_t uploading = 0, completed = 0;
    for (const auto& s : statuses) {
      uploading += s == "uploading";
      completed += s == "completed";
    }
    most_uploading = std::max(most_uploading, uploading);
    if (statuses.size() < 8 || completed < 8) return false;
    // Processed: every output name carries the sheet number read from the drawing.
    for (const auto& out : (*run.page)["outputs"])
      if (out.get<std::string>().find(" - ") == std::string::npos) return false;
    run.screenshot("workspace-double-processed.png");
    return true;
  });
  run.click_until("checking all rows offers Rename All", "checkAll",
                  [](const Json& p) { return button_enabled(p, "Rename All"); });
  run.press("Rename All renames the files on disk and says so", "Rename All", [&](const Json& p) {
    if (!has_toast(p, "8 renamed")) return false;
    run.screenshot("workspace-double-renamed.png");
    return true;
  });
  run.choose_folder_after("Export All asks for the output folder", "Export All", output);
  run.step("the copies are exported there and the toast names the folder", [&] {
    run.probe();
    if (!has_toast(*run.page, "Exported 8 files")) return false;
    run.screenshot("workspace-double-exported.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));
  EXPECT_LE(most_uploading, 6u);
  // The files on disk carry their rendered names, which the table shows as output names.
  std::vector<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(drawings))
    if (entry.path().extension() == ".pdf") on_disk.push_back(entry.path().filename().string());
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> outputs = (*run.page)["outputs"].get<std::vector<std::string>>();
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(on_disk, outputs);
  std::vector<std::string> exported;
  for (const auto& entry : fs::directory_iterator(output)) exported.push_back(entry.path().filename().string());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, outputs);
  bool names_folder = false;
  for (const auto& toast : (*run.page)["toasts"])
    names_folder |= toast.get<std::string>().find("Exported 8 files" + output.string() + "Open Folder") != std::string::npos;
  EXPECT_TRUE(names_folder) << "the export toast names the folder and offers to open it";
  EXPECT_EQ((*run.page)["rows"].get<std::vector<std::string>>(), (*run.page)["outputs"].get<std::vector<std::string>>());
  XCloseDisplay(x);
}

}  // namespace
