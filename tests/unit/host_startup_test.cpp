// The start-up hook's data directory, and where the per-user folders resolve.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/startup_hook.h"
#include "shell/core/paths.h"

namespace fs = std::filesystem;

namespace {

class StartupHook : public ::testing::Test {
 protected:
  fs::path home = fs::temp_directory_path() / ("startup-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { fs::remove_all(home); }
};

TEST_F(StartupHook, CreatesTheDataDirectoryWithItsMissingParents) {
  EXPECT_EQ(host::ensure_app_data_dir("com.korvenhall.lunvar"), std::nullopt);
  EXPECT_TRUE(fs::is_directory(home / ".local/share/com.korvenhall.lunvar"));
}

TEST_F(StartupHook, ReusesAnExistingDirectoryAndItsContents) {
  fs::create_directories(home / ".local/share/com.korvenhall.lunvar");
  std::ofstream(home / ".local/share/com.korvenhall.lunvar/lunvar.db") << "keep";
  EXPECT_EQ(host::ensure_app_data_dir("com.korvenhall.lunvar"), std::nullopt);
  std::ifstream in(home / ".local/share/com.korvenhall.lunvar/lunvar.db");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(StartupHook, PlainFileInTheWayIsFatal) {
  struct Case {
    const char* file;  // made a plain file before start-up
    const char* expected;
  } cases[] = {
      {".local/share/com.korvenhall.lunvar",
       "failed to create app data dir: Os { code: 17, message: \"File exists\" }"},
      {".local/share", "failed to create app data dir: Os { code: 20, message: \"Not a directory\" }"},
  };
  for (const auto& c : cases) {
    fs::remove_all(home / ".local");
    fs::create_directories((home / c.file).parent_path());
    std::ofstream(home / c.file) << "x";
    EXPECT_EQ(host::ensure_app_data_dir("com.korvenhall.lunvar"), std::string(c.expected)) << c.file;
  }
}

TEST_F(StartupHook, XdgVariablesChooseTheBaseFolder) {
  setenv("XDG_DATA_HOME", (home / "xdg-data").c_str(), 1);
  EXPECT_EQ(shell::paths::app_data_dir("id"), home / "xdg-data/id");
  // Relative or empty values are ignored, as the base-directory rules say.
  for (const char* ignored : {"relative/data", ""}) {
    setenv("XDG_DATA_HOME", ignored, 1);
    EXPECT_EQ(shell::paths::app_data_dir("id"), home / ".local/share/id") << ignored;
  }
  setenv("XDG_CONFIG_HOME", (home / "conf").c_str(), 1);
  EXPECT_EQ(shell::paths::app_config_dir("id"), home / "conf/id");
}

}  // namespace
