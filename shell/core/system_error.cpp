#include "shell/core/system_error.h"

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace shell {

SystemError SystemError::from_errno(int code) {
  SystemError e;
  e.code_ = code;
  return e;
}

SystemError SystemError::last() { return from_errno(errno); }

SystemError SystemError::custom(std::string message) {
  SystemError e;
  e.custom_ = std::move(message);
  return e;
}

std::string SystemError::description() const {
  if (code_ == 0) return custom_;
  // The "C" locale's messages are glibc's untranslated English ones.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* text = c_locale ? strerror_l(code_, c_locale) : nullptr;
  return text ? text : "Unknown error " + std::to_string(code_);
}

std::string SystemError::to_string() const {
  if (code_ == 0) return custom_;
  return description() + " (os error " + std::to_string(code_) + ")";
}

std::string SystemError::debug() const {
  if (code_ == 0) return "Custom { message: \"" + custom_ + "\" }";
  return "Os { code: " + std::to_string(code_) + ", message: \"" + description() + "\" }";
}

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace shell
