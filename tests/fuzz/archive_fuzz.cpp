// The release archive: gzip inflation with a size cap and the single-member tar reader,
// each on the raw input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/services/updater/release_archive.h"
#include "shell/services/updater/update_error.h"

using namespace shell::services::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    std::string member = tar_single_member(input, "lunvar");
    if (member.size() > input.size()) std::abort();
  } catch (const UpdateError&) {
  }
  try {
    if (gunzip(input, 1 << 20).size() > (1 << 20)) std::abort();
  } catch (const UpdateError&) {
  }
  return 0;
}
