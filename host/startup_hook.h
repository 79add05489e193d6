#pragma once
// Runs once after the window exists: makes sure the application data directory is there.
#include <optional>
#include <string>

#include "shell/core/app.h"

namespace host {

// Creates the data directory with its parents; the fatal message when it cannot.
std::optional<std::string> ensure_app_data_dir(const std::string& identifier);

// The start-up hook: ends the process (status 101) when the directory cannot be made.
void startup_hook(shell::App& app);

}  // namespace host
