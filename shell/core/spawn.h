#pragma once
// Starting a program without a shell and without waiting for it.
#include <optional>
#include <string>
#include <vector>

#include "shell/core/system_error.h"

namespace shell {

// Starts `program` (found through PATH) with `args`; the child inherits stdin, stdout
// and stderr. Returns the error when it cannot be started. The child is reaped in the
// background; its exit status is never looked at.
std::optional<SystemError> spawn_detached(const std::string& program,
                                          const std::vector<std::string>& args);

}  // namespace shell
