#pragma once
// Minisign signatures checked with libsodium. Both algorithms are accepted: "Ed" signs the
// bytes themselves, "ED" signs their BLAKE2b-512 hash. The global signature binds the
// trusted comment to the file signature, so an edited comment is refused too.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell::services::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// `base64_file` is the base64 of a whole public-key file (its two lines).
PublicKey parse_public_key(std::string_view base64_file);
// `base64_file` is the base64 of a whole ".minisig" file (its four lines).
Signature parse_signature(std::string_view base64_file);

// Throws UpdateError unless `data` carries a valid signature by `key`.
void verify(std::string_view data, const Signature& signature, const PublicKey& key);

// The key id as minisign prints it (upper-case hex).
std::string key_id_text(const KeyId& id);

}  // namespace shell::services::updater
