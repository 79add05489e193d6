#pragma once
// Runs a shell app on GTK 3 and WebKitGTK: one GtkWindow with a web view per configured
// window, the app's scheme and extra schemes served from memory, and the bridge.
#include <optional>
#include <string>

#include "shell/core/app.h"

namespace shell::gtk {

// Runs `app` until it quits. An error text when the toolkit cannot start (no display)
// or the loop fails.
std::optional<std::string> run(App& app);

}  // namespace shell::gtk
