#pragma once
// A failed operating-system operation. Rendered as "{} (os error {})" with the English
// description, whatever the process locale, so error texts are stable for the interface.
#include <string>
#include <string_view>

namespace shell {

class SystemError {
 public:
  // An error number as set by the failing call.
  static SystemError from_errno(int code);
  // The current value of errno.
  static SystemError last();
  // An error with no error number (for example "background task failed").
  static SystemError custom(std::string message);

  int code() const { return code_; }  // 0 for a custom error
  // English description only ("No such file or directory").
  std::string description() const;
  // "No such file or directory (os error 2)"; a custom error is its message alone.
  std::string to_string() const;
  // Debug form for fatal start-up messages: Os { code: 2, message: "No such file or directory" }
  std::string debug() const;

 private:
  int code_ = 0;
  std::string custom_;
};

// Writes "<message>" to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
