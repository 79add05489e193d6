#include "host/services.h"

#include "shell/gtk/window_state.h"

namespace host {

void register_services(shell::Builder& builder) {
  using shell::Service;
  namespace flags = shell::gtk::state_flags;
  builder.service(Service::placeholder("shell"))
      .service(Service::placeholder("fs"))
      .service(Service::placeholder("updater"))
      .service(Service::placeholder("process"))
      .service(Service::placeholder("os"))
      .service(Service::placeholder("sql"))
      .service(Service::placeholder("dialog"))
      // Decorations always come from the configuration, never from the saved state.
      .service(shell::gtk::window_state_service(flags::kAll & ~flags::kDecorations));
}

}  // namespace host
