// A drop of many drawings in the program's own window under a virtual display: 1,500 PDFs
// dragged from another window with the real pointer in one drop, without the service (each
// upload fails at once, so the list changes as fast as it can). The keys of a practised user
// come the moment the first rows show: Ctrl+Down views the first file, Ctrl+Down twice at
// once the third. Every file is listed, once each, in the order of the drop, on the screen
// and in the database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/private_display.h"
#include "tests/e2e/window_test_start.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::offer_drawings;
using e2e::ProgramRun;
using e2e::without_session_bus;
using shell::Json;

constexpr int kCount = 1500;

const std::string kProbe = e2e::workspace_probe(R"JS(
  const place = document.querySelector('[data-preview-place]');
)JS", R"JS(
    place: place ? middle(place) : null,
)JS");

std::string name_of(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "D-%04d.pdf", i + 1);
  return name;
}

// The session's file names in their stored order.
std::vector<std::string> stored_names(const fs::path& db_path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT filename FROM session_files ORDER BY sort_order", -1, &query, nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return names;
}

TEST(LargeDrop, EveryFileIsListedInOrderAndKeysAtOnceActOnTheRightRows) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-large-drop-e2e");
  without_session_bus(home);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) names.push_back(name_of(i));
  offer_drawings(home, names);

  ProgramRun run(x, kProbe);
  run.time_limit = std::chrono::seconds(240);
  run.drag_files_onto_empty_state("large-drop");
  // The drag source kept the keyboard; a click on the viewer's empty place gives it back
  // without touching the list, and Ctrl+Down follows at once.
  run.step("the first rows show, and Ctrl+Down comes at once", [&] {
    run.probe();
    if (!run.page || (*run.page)["rows"].empty() || (*run.page)["place"].is_null()) return false;
    run.click((*run.page)["place"]);
    run.key(XK_Down, true);
    return true;
  });
  run.step("the first file is viewed", [&] {
    run.probe();
    return run.page && (*run.page)["viewed"] == names[0];
  });
  run.step("Ctrl+Down twice at once views the third", [&] {
    run.key(XK_Down, true);
    run.key(XK_Down, true);
    return true;
  });
  run.step("the third file is viewed, and every file is counted", [&] {
    run.probe();
    if (!run.page || (*run.page)["viewed"] != names[2]) return false;
    if ((*run.page)["toolbar"].get<std::string>().find(std::to_string(kCount) + " files") == std::string::npos) return false;
    run.screenshot("large-drop-listed.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  // The rows drawn at the top are the drop's first files, in its order.
  const Json& rows = (*run.page)["rows"];
  ASSERT_GE(rows.size(), 5u) << run.page->dump(2);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i], names[i]);
  EXPECT_EQ(stored_names(fs::path(home.config_home()) / "com.korvenhall.lunvar" / "lunvar.db"), names);
  XCloseDisplay(x);
}

}  // namespace
