// Saving and restoring window geometry, against a window that only records what it is told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/gtk/window_state.h"
#include "tests/unit/fake_window.h"

namespace fs = std::filesystem;
using namespace shell::gtk;

namespace {

constexpr unsigned kProgramFlags = 47;  // everything but decorations

TEST(WindowState, RestoresEverythingButDecorations) {
  FakeWindow w;
  WindowState saved{1000, 700, 50, 60, true, true, false, true};
  restore_window_state(w, saved, kProgramFlags);
  EXPECT_EQ(w.size.width, 1000);
  EXPECT_EQ(w.size.height, 700);
  EXPECT_EQ(w.pos.x, 50);
  EXPECT_EQ(w.pos.y, 60);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.fullscreen);
  EXPECT_TRUE(w.decorated) << "decorations come from the configuration";

  FakeWindow all;
  restore_window_state(all, saved, state_flags::kAll);
  EXPECT_FALSE(all.decorated);
}

TEST(WindowState, MaximisedWindowKeepsItsNormalGeometry) {
  FakeWindow w;
  w.maximized = true;
  w.size = {1920, 1200};
  w.pos = {0, 0};
  WindowState before{1100, 800, 30, 40, false, true, true, false};
  WindowState s = capture_window_state(w, before, kProgramFlags);
  EXPECT_EQ(s.width, 1100);
  EXPECT_EQ(s.height, 800);
  EXPECT_EQ(s.x, 30);
  EXPECT_TRUE(s.maximized);

  w.maximized = false;
  s = capture_window_state(w, before, kProgramFlags);
  EXPECT_EQ(s.width, 1920);
  EXPECT_FALSE(s.maximized);
}

TEST(WindowState, FileRoundTripAndDamagedFiles) {
  fs::path dir = fs::temp_directory_path() / ("window-state-" + std::to_string(::getpid()));
  fs::path file = dir / "nested" / ".window-state.json";
  WindowStates states{{"main", WindowState{1234, 567, -8, 9, true, true, true, false}}};
  ASSERT_TRUE(write_window_states(file, states));
  WindowStates back = read_window_states(file);
  ASSERT_EQ(back.count("main"), 1u);
  EXPECT_EQ(back["main"].width, 1234);
  EXPECT_EQ(back["main"].x, -8);
  EXPECT_TRUE(back["main"].maximized);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "nested"), fs::directory_iterator()), 1)
      << "no temporary file is left behind";

  for (const char* damaged : {"", "not json", "[1,2]", R"({"main": {"width": "wide", "height": 1, "x": 0, "y": 0}})",
                              R"({"main": 5})"}) {
    std::ofstream(file, std::ios::trunc) << damaged;
    EXPECT_TRUE(read_window_states(file).empty()) << damaged;
  }
  EXPECT_TRUE(read_window_states(dir / "missing.json").empty());
  fs::remove_all(dir);
}

}  // namespace
