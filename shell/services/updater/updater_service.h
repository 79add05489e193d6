#pragma once
#include "shell/core/service.h"

namespace shell::services {

// "plugin:updater|check, download, install, download_and_install", configured by the
// "updater" settings of the app ("endpoints", "pubkey"); an install replaces the
// executable the process started from.
Service updater_service();

}  // namespace shell::services
