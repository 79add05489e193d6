#pragma once
// The program's command handler: the host commands the interface calls by bare name.
#include "shell/core/commands.h"

namespace host {

shell::CommandRegistry host_commands();

}  // namespace host
