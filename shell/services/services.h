#pragma once
// The shell's services, each answering "plugin:<name>|<operation>" calls. The core four
// (app, event, path, window) belong to every app; the rest are registered by the program.
#include <vector>

#include "shell/core/service.h"

namespace shell::services {

Service fs_service();       // exists, rename, mkdir, write_file, read_file, stat
Service sql_service();      // load, execute, select, close
Service dialog_service();   // open, save, message
Service shell_service();    // open (checked against the configured open scope)
Service os_service();       // platform facts
Service process_service();  // restart (re-executes the path recorded at start-up)

Service app_service();
Service event_service();
Service path_service();
Service window_service();
std::vector<Service> core_services();

}  // namespace shell::services
