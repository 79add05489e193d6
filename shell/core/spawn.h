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

// Sets `name` in the environment, unless it is set already, for the processes this one starts
// of its own (the web engine's); the programs spawn_detached starts for the user get the
// environment without it. False when it was set already. Call it while no other thread reads
// the environment.
bool set_variable_for_own_processes(const std::string& name, const std::string& value);

}  // namespace shell
