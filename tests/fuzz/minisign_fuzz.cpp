// Minisign public keys and signatures from any text, and a verification with whatever
// parsed: refusals are errors, never crashes.
#include <cstdint>
#include <string_view>

#include "shell/services/updater/minisign.h"
#include "shell/services/updater/update_error.h"

using namespace shell::services::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // A real public key, so a parsed signature is also checked against one.
  static const PublicKey key =
      parse_public_key(
          "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjY1M0FGNTA1ODAwQ0I3NwpSV1IzeXdCWVVLOVRKckUvLytXd3ZqdCt3M3ovL1YxVWVLRFBHZ3FVRmdiVkhqZnlxS0w1UFhqbwo=");
  try {
    (void)parse_public_key(input);
  } catch (const UpdateError&) {
  }
  try {
    Signature sig = parse_signature(input);
    (void)key_id_text(sig.key_id);
    verify(input, sig, key);
  } catch (const UpdateError&) {
  }
  return 0;
}
