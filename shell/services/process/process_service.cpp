// "plugin:process|...": the restart is built with the updater; until then the service
// is registered in its place with no operations.
#include "shell/services/services.h"

namespace shell::services {

Service process_service() { return Service::placeholder("process"); }

}  // namespace shell::services
