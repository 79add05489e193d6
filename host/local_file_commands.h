#pragma once
// read_local_file and file_size: the interface's way to read any local file by path.
#include <cstdint>
#include <span>
#include <string>

#include "shell/core/operation.h"

namespace host {

// The bytes as a compact JSON array of decimal integers ("%PDF" -> [37,80,68,70]).
std::string encode_byte_array(std::span<const std::uint8_t> bytes);

shell::Operation read_local_file_command();
shell::Operation file_size_command();

}  // namespace host
