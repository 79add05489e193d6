#include "emit.h"

#include <cstdio>

namespace ctxgen {

std::string cpp_string(std::string_view bytes) {
  std::string out = "std::string(\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {  // '?' avoids trigraph-like sequences
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);  // octal escapes stop after three digits
      out += esc;
    }
  }
  out += "\", " + std::to_string(bytes.size()) + ")";
  return out;
}

std::string json_expression(const nlohmann::json& value) {
  using nlohmann::json;
  switch (value.type()) {
    case json::value_t::null: return "shell::Json(nullptr)";
    case json::value_t::boolean: return value.get<bool>() ? "shell::Json(true)" : "shell::Json(false)";
    case json::value_t::number_integer: return "shell::Json(std::int64_t{" + value.dump() + "})";
    case json::value_t::number_unsigned: return "shell::Json(std::uint64_t{" + value.dump() + "u})";
    case json::value_t::number_float: return "shell::Json(" + value.dump() + ")";
    case json::value_t::string: return "shell::Json(" + cpp_string(value.get<std::string>()) + ")";
    case json::value_t::array: {
      std::string out = "shell::Json::array({";
      for (const auto& v : value) out += json_expression(v) + ", ";
      return out + "})";
    }
    case json::value_t::object: {
      std::string out = "shell::Json::object({";
      for (const auto& [k, v] : value.items()) {
        out += '{';
        out += cpp_string(k);
        out += ", ";
        out += json_expression(v);
        out += "}, ";
      }
      return out + "})";
    }
    default: return "shell::Json(nullptr)";
  }
}

}  // namespace ctxgen
