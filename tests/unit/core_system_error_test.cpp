// The system error's texts are English whatever the process locale says.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>

#include "shell/core/system_error.h"

TEST(SystemError, RendersDescriptionAndNumber) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EISDIR, "Is a directory (os error 21)"},
  };
  // Whatever locales this machine has, the text must not follow them.
  for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    for (const auto& c : cases) EXPECT_EQ(shell::SystemError::from_errno(c.code).to_string(), c.text);
  }
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(shell::SystemError::custom("background task failed").to_string(), "background task failed");
  EXPECT_EQ(shell::SystemError::from_errno(EEXIST).debug(), "Os { code: 17, message: \"File exists\" }");
}
