#pragma once
// JSON text read in one pass: strings are taken in runs, not a character at a time, so a call
// carrying a megabyte of text costs about what copying it does. As strict as the JSON type's
// own parser (RFC 8259, UTF-8 checked, lone surrogates refused, no comments), with the same
// number types: non-negative integers unsigned, negative ones signed, others double.
#include <cstddef>
#include <string_view>
#include <variant>

#include "shell/core/json.h"

namespace shell {

enum class JsonTextError {
  syntax,    // not one JSON value
  too_deep,  // arrays and objects nested deeper than allowed
};

// The value of `text`, nesting at most `max_depth` arrays and objects (the outermost counts as one).
std::variant<Json, JsonTextError> parse_json_text(std::string_view text, std::size_t max_depth);

}  // namespace shell
