#include "shell/core/call.h"

namespace shell {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";

// The name of a JSON value's type, as the argument errors print it.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "bytes";
    default: return "value";
  }
}
}  // namespace

ArgError::ArgError(const std::string& key, const std::string& command, const std::string& reason)
    : std::runtime_error("invalid args `" + key + "` for command `" + command + "`: " + reason) {}

std::string_view Call::service() const {
  std::string_view n = name;
  if (!n.starts_with(kPluginPrefix)) return {};
  n.remove_prefix(kPluginPrefix.size());
  auto bar = n.find('|');
  return bar == std::string_view::npos ? std::string_view{} : n.substr(0, bar);
}

std::string_view Call::operation() const {
  std::string_view n = name;
  if (!n.starts_with(kPluginPrefix)) return {};
  auto bar = n.find('|');
  return bar == std::string_view::npos ? std::string_view{} : n.substr(bar + 1);
}

std::string_view Call::command() const {
  auto op = operation();
  return op.empty() ? std::string_view(name) : op;
}

const Json& Call::arg(std::string_view key) const {
  static const Json null_value;
  if (!args.is_object()) return null_value;
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

std::string Call::string_arg(std::string_view key) const {
  std::string k(key), cmd(command());
  if (!args.is_object() || !args.contains(k))
    throw ArgError(k, cmd, "command " + cmd + " missing required key " + k);
  const Json& v = args.at(k);
  if (!v.is_string()) throw ArgError(k, cmd, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

std::optional<std::string> Call::optional_string_arg(std::string_view key) const {
  const Json& v = arg(key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) {
    std::string k(key), cmd(command());
    throw ArgError(k, cmd, "invalid type: " + describe(v) + ", expected a string");
  }
  return v.get<std::string>();
}

bool Call::bool_arg(std::string_view key, bool fallback) const {
  const Json& v = arg(key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) {
    std::string k(key), cmd(command());
    throw ArgError(k, cmd, "invalid type: " + describe(v) + ", expected a boolean");
  }
  return v.get<bool>();
}

}  // namespace shell
