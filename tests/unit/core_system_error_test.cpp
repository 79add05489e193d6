// The system error's texts are English whatever the process locale says.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/core/system_error.h"

namespace {

// Builds the locale into a folder of the test's own (the machine need not have it) and
// switches to it; false when it cannot be had.
bool use_locale(const std::string& dir, const std::string& name) {
  const std::string source = name.substr(0, name.find('.'));
  const std::string command = "localedef -i " + source + " -f UTF-8 " + dir + "/" + name + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

}  // namespace

TEST(SystemError, RendersDescriptionAndNumber) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EISDIR, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::SystemError::from_errno(c.code).to_string(), c.text);
  EXPECT_EQ(shell::SystemError::custom("background task failed").to_string(), "background task failed");
  EXPECT_EQ(shell::SystemError::from_errno(EEXIST).debug(), "Os { code: 17, message: \"File exists\" }");
}

TEST(SystemError, StaysEnglishWhateverTheProcessLocale) {
  char tmpl[] = "/tmp/system-error-locales-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  int switched = 0;
  for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (!use_locale(tmpl, locale)) continue;
    // The locale is in force: the C library's own text is translated, ours is not.
    ++switched;
    EXPECT_STRNE(std::strerror(ENOENT), "No such file or directory") << locale;
    EXPECT_EQ(shell::SystemError::from_errno(ENOENT).to_string(), "No such file or directory (os error 2)") << locale;
    EXPECT_EQ(shell::SystemError::from_errno(EACCES).debug(), "Os { code: 13, message: \"Permission denied\" }")
        << locale;
  }
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(tmpl);
  if (switched == 0) GTEST_SKIP() << "no locale could be built (localedef and the locale sources are needed)";
}
