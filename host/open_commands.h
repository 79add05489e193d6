#pragma once
// open_path_external and reveal_in_file_manager: hand a path to the desktop, never
// waiting for the program that shows it.
#include "shell/core/operation.h"

namespace host {

shell::Operation open_path_external_command();
shell::Operation reveal_in_file_manager_command();

}  // namespace host
