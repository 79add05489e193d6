#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "shell/services/updater/replace_file.h"
#include "shell/services/updater/update_error.h"
#include "tests/unit/updater_signing.h"

namespace {

using namespace shell::services::updater;
using updater_test::read_file;
using updater_test::TempDir;
using updater_test::write_file;

std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(UpdaterReplace, PutsTheNewBytesInPlaceWithMode0755) {
  TempDir dir;
  write_file(dir / "lunvar", "old build");
  ::chmod((dir / "lunvar").c_str(), 0600);
  replace_file(dir / "lunvar", "new build", 0755);
  EXPECT_EQ(read_file(dir / "lunvar"), "new build");
  EXPECT_EQ(mode_of(dir / "lunvar"), 0755u);
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left
}

TEST(UpdaterReplace, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir / "opt");
  write_file(dir / "opt/lunvar", "old build");
  std::filesystem::create_symlink(dir / "opt/lunvar", dir / "lunvar");
  replace_file(dir / "lunvar", "new build", 0755);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "lunvar"));
  EXPECT_EQ(read_file(dir / "opt/lunvar"), "new build");
}

TEST(UpdaterReplace, AFolderThatCannotBeWrittenIsAClearErrorAndLeavesTheFile) {
  TempDir dir;
  write_file(dir / "lunvar", "old build");
  ::chmod(dir.path().c_str(), 0555);
  // Root may write anywhere: the attempt runs in a child that has given that up.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    }
    try {
      replace_file(dir / "lunvar", "new build", 0755);
      _exit(3);
    } catch (const UpdateError& e) {
      const std::string expected = "cannot write to the folder " + dir.path() + ": Permission denied (os error 13)";
      _exit(e.what() == expected ? 0 : 4);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(dir / "lunvar"), "old build");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(UpdaterReplace, AMissingFolderIsAnError) {
  TempDir dir;
  EXPECT_THROW(replace_file(dir / "gone/lunvar", "new build", 0755), UpdateError);
}

}  // namespace
