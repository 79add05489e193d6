#include "host/services.h"

#include "shell/gtk/window_state.h"
#include "shell/services/secret/secret_store.h"
#include "shell/services/services.h"
#include "shell/services/updater/updater_service.h"

namespace host {

void register_services(shell::Builder& builder, std::shared_ptr<shell::services::secret::SecretStore> secrets) {
  using shell::Service;
  namespace services = shell::services;
  namespace flags = shell::gtk::state_flags;
  // The services every app has (app, event, path, window) come with the builder.
  for (Service& core : services::core_services()) builder.service(std::move(core));
  builder.service(services::shell_service())
      .service(services::fs_service())
      .service(services::updater_service())
      .service(services::process_service())
      .service(services::os_service())
      .service(services::sql_service())
      .service(services::dialog_service())
      // Decorations always come from the configuration, never from the saved state.
      .service(shell::gtk::window_state_service(flags::kAll & ~flags::kDecorations))
      // The service token lives in the desktop's secret store, never in a file.
      .service(services::secret::service(std::move(secrets)));
}

}  // namespace host
