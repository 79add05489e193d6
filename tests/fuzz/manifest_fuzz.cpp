// The release manifest and the version texts inside it.
#include <cstdint>
#include <string_view>

#include "shell/services/updater/manifest.h"
#include "shell/services/updater/update_error.h"
#include "shell/services/updater/version.h"

using namespace shell::services::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    Release r = parse_manifest(input, "linux-x86_64");
    (void)r;
  } catch (const UpdateError&) {
  }
  (void)parse_version(input);
  return 0;
}
