#pragma once
// The context generator: the compiled configuration, the embedded interface and the
// answer to the app's own scheme, assembled into the record the shell runs with.
#include "shell/core/context.h"
#include "shell/serve/asset_index.h"

namespace lunvar {

shell::Context generate_context(const shell::serve::AssetIndex& assets);
// The same with the interface embedded in this executable.
shell::Context generate_context();

}  // namespace lunvar
