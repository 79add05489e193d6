#pragma once
#include <memory>

#include "shell/core/app.h"
#include "shell/services/secret/secret_store.h"

namespace host {

// Registers the shell services in the order the program initialises them. `secrets` stands in
// for the desktop's secret store (tests, which run no secret service); null: the desktop's.
void register_services(shell::Builder& builder,
                       std::shared_ptr<shell::services::secret::SecretStore> secrets = nullptr);

}  // namespace host
