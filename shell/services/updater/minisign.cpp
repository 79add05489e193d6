#include "shell/services/updater/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

void init_sodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library could not start");
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::uint8_t> base64_bytes(std::string_view text, const char* what) {
  std::string t = trim(text);
  std::vector<std::uint8_t> out(t.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), t.data(), t.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != t.data() + t.size())
    throw UpdateError(std::string(what) + " is not valid base64");
  out.resize(len);
  return out;
}

std::vector<std::string> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (std::uint8_t b : bytes) {
    if (b == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(b));
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& dst, const std::uint8_t* src) {
  std::memcpy(dst.data(), src, N);
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian 64-bit number, without leading zeros.
  std::uint64_t v = 0;
  for (std::size_t i = id.size(); i-- > 0;) v = v << 8 | id[i];
  char buf[17];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

PublicKey parse_public_key(std::string_view base64_file) {
  if (trim(base64_file).empty()) throw UpdateError("no public key is configured for updates");
  auto lines = lines_of(base64_bytes(base64_file, "the public key"));
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    throw UpdateError("the public key is not a minisign public-key file");
  auto raw = base64_bytes(lines[1], "the public key");
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
    throw UpdateError("the public key is not an Ed25519 minisign key");
  PublicKey key;
  copy_to(key.key_id, raw.data() + 2);
  copy_to(key.key, raw.data() + 10);
  return key;
}

Signature parse_signature(std::string_view base64_file) {
  auto lines = lines_of(base64_bytes(base64_file, "the signature"));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    throw UpdateError("the signature is not a minisign signature file");
  auto raw = base64_bytes(lines[1], "the signature");
  if (raw.size() != 74) throw UpdateError("the signature has the wrong length");
  Signature sig;
  if (raw[0] == 'E' && raw[1] == 'd')
    sig.prehashed = false;
  else if (raw[0] == 'E' && raw[1] == 'D')
    sig.prehashed = true;
  else
    throw UpdateError("the signature uses an unknown algorithm");
  copy_to(sig.key_id, raw.data() + 2);
  copy_to(sig.signature, raw.data() + 10);
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  auto global = base64_bytes(lines[3], "the signature");
  if (global.size() != 64) throw UpdateError("the signature's global signature has the wrong length");
  copy_to(sig.global_signature, global.data());
  return sig;
}

void verify(std::string_view data, const Signature& sig, const PublicKey& key) {
  init_sodium();
  if (sig.key_id != key.key_id)
    throw UpdateError("the signature was made with key " + key_id_text(sig.key_id) + ", not the trusted key " +
                      key_id_text(key.key_id));
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int rc;
  if (sig.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), bytes, data.size(), key.key.data());
  }
  if (rc != 0) throw UpdateError("the signature does not match the downloaded file");

  std::vector<unsigned char> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    throw UpdateError("the signature's trusted comment has been altered");
}

}  // namespace shell::services::updater
