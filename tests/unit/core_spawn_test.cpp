// A variable set for the program's own processes reaches them, never the programs started for
// the user, and never replaces a value that was there before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/core/spawn.h"

namespace {

namespace fs = std::filesystem;

// What a program started through spawn_detached sees of `name` ("unset" when absent).
std::string seen_by_spawned(const std::string& name) {
  const fs::path out = fs::temp_directory_path() / ("spawn-test-" + std::to_string(getpid()) + "-" + name);
  fs::remove(out);
  const std::string script = "printf %s \"${" + name + "-unset}\" > " + out.string() + ".part && mv " +
                             out.string() + ".part " + out.string();
  EXPECT_FALSE(shell::spawn_detached("sh", {"-c", script}).has_value());
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(out);
  return text.str();
}

TEST(Spawn, AVariableForOwnProcessesIsSetHereButNotPassedToUserPrograms) {
  unsetenv("LUNVAR_SPAWN_TEST_OWN");
  ASSERT_TRUE(shell::set_variable_for_own_processes("LUNVAR_SPAWN_TEST_OWN", "a=1:b=2"));
  EXPECT_STREQ(std::getenv("LUNVAR_SPAWN_TEST_OWN"), "a=1:b=2");
  EXPECT_EQ(seen_by_spawned("LUNVAR_SPAWN_TEST_OWN"), "unset");
  // Other variables still reach them; a name that only begins the same is not ours.
  setenv("LUNVAR_SPAWN_TEST_OWN_NOT", "kept", 1);
  EXPECT_EQ(seen_by_spawned("LUNVAR_SPAWN_TEST_OWN_NOT"), "kept");
}

TEST(Spawn, AValueSetBeforeIsLeftAndStillPassedOn) {
  setenv("LUNVAR_SPAWN_TEST_USERS", "mine", 1);
  EXPECT_FALSE(shell::set_variable_for_own_processes("LUNVAR_SPAWN_TEST_USERS", "ours"));
  EXPECT_STREQ(std::getenv("LUNVAR_SPAWN_TEST_USERS"), "mine");
  EXPECT_EQ(seen_by_spawned("LUNVAR_SPAWN_TEST_USERS"), "mine");
}

}  // namespace
