#pragma once
#include <string>

#include "shell/core/service.h"

namespace shell::services {

// "plugin:updater|check, download, install, download_and_install", configured by the
// "updater" settings of the app ("endpoints", "pubkey"); an install replaces the
// executable the process started from.
// `ca_file` replaces the system trust store; only tests set it, for their loopback host.
Service updater_service(std::string ca_file = {});

}  // namespace shell::services
