#pragma once
#include "shell/core/app.h"

namespace host {

// Registers the shell services in the order the program initialises them.
void register_services(shell::Builder& builder);

}  // namespace host
