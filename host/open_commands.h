#pragma once
// open_path_external and reveal_in_file_manager: hand a path to the desktop, never
// waiting for the program that shows it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/operation.h"

namespace host {

shell::Operation open_path_external_command();
shell::Operation reveal_in_file_manager_command();

// How long the file manager may take to take a reveal before the parent folder is opened.
inline constexpr std::chrono::milliseconds kRevealTimeout{2000};

// Asks the session bus's file manager (FileManager1.ShowItems) to show `path` selected;
// without one, or after `timeout`, opens the parent folder instead. Runs on the main
// context without blocking it; `done` gets the error text when nothing could be started.
void reveal(const std::string& path, std::chrono::milliseconds timeout,
            std::function<void(std::optional<std::string>)> done);

}  // namespace host
