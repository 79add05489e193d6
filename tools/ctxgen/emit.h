#pragma once
// C++ source text for values: string literals and JSON expressions.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ctxgen {

// A C++ string literal holding exactly `bytes` (any byte values, NULs included).
std::string cpp_string(std::string_view bytes);

// An expression of type shell::Json equal to `value`.
std::string json_expression(const nlohmann::json& value);

}  // namespace ctxgen
