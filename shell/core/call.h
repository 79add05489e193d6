#pragma once
// One call from the page: a command name, its named JSON arguments and its reply.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/core/json.h"
#include "shell/core/reply.h"

namespace shell {

class App;

// Thrown by a command or operation body to reject its call with `value`.
struct CommandError {
  Json value;
  explicit CommandError(std::string text) : value(std::move(text)) {}
  explicit CommandError(const char* text) : value(std::string(text)) {}
  explicit CommandError(Json v) : value(std::move(v)) {}
};

// Thrown by the argument getters; rendered as
// "invalid args `{key}` for command `{command}`: {reason}".
struct ArgError : std::runtime_error {
  ArgError(const std::string& key, const std::string& command, const std::string& reason);
};

struct Call {
  std::string name;       // as invoked: "read_local_file" or "plugin:fs|exists"
  Json args = Json::object();
  std::string window;     // label of the calling window ("main")
  std::string origin;     // origin of the calling page ("lunvar://localhost")
  Responder responder;
  App* app = nullptr;     // set by the app's dispatch; null only in isolated tests

  // For "plugin:<service>|<op>": the service and the operation; empty otherwise.
  std::string_view service() const;
  std::string_view operation() const;
  // The name argument errors speak of: the operation for a service call, else the name.
  std::string_view command() const;

  // Named argument getters. A missing key, or a value of the wrong type, throws ArgError.
  std::string string_arg(std::string_view key) const;
  std::optional<std::string> optional_string_arg(std::string_view key) const;
  bool bool_arg(std::string_view key, bool fallback) const;
  // The raw value, or null when absent.
  const Json& arg(std::string_view key) const;

  void resolve(Json value) const { responder.resolve(std::move(value)); }
  void reject(Json value) const { responder.reject(std::move(value)); }
};

}  // namespace shell
