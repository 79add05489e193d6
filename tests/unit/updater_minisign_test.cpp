// Signature checks over keys and signatures made by the minisign tool for this run.
#include <gtest/gtest.h>

#include <functional>

#include "shell/services/updater/minisign.h"
#include "shell/services/updater/update_error.h"
#include "tests/unit/updater_signing.h"

namespace {

using namespace shell::services::updater;
using namespace updater_test;

// Rewrites the binary part of line `index` of a base64 file.
std::string patch_line(const std::string& file, std::size_t index, const std::function<void(std::string&)>& edit) {
  auto ls = lines(file);
  std::string raw = unbase64(ls.at(index));
  edit(raw);
  ls[index] = base64(raw);
  return from_lines(ls);
}

struct Inputs {
  std::string data, signature, key;
};

// The error text a check ends with; empty when the signature is accepted.
std::string outcome(const Inputs& in) {
  try {
    verify(in.data, parse_signature(in.signature), parse_public_key(in.key));
    return "";
  } catch (const UpdateError& e) {
    return e.what();
  }
}

class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trusted = new Signer();
    other = new Signer();
  }
  static void TearDownTestSuite() {
    delete trusted;
    delete other;
  }
  static Signer* trusted;
  static Signer* other;
};
Signer* MinisignTest::trusted = nullptr;
Signer* MinisignTest::other = nullptr;

TEST_F(MinisignTest, AcceptsOnlyUntouchedSignaturesByTheTrustedKey) {
  const std::string data = std::string("release archive bytes\0\x01\xff", 25);
  const std::string prehashed = trusted->sign(data);
  const std::string legacy = trusted->sign(data, true);
  const std::string key = trusted->public_key();
  auto trusted_id = [&] { return unbase64(lines(key)[1]).substr(2, 8); };

  struct Case {
    const char* name;
    std::function<Inputs()> make;
    const char* error;  // a part of the expected error; "" when accepted
  };
  const Case cases[] = {
      {"ED over the hash", [&] { return Inputs{data, prehashed, key}; }, ""},
      {"Ed over the bytes", [&] { return Inputs{data, legacy, key}; }, ""},
      {"flipped data byte (ED)", [&] { auto d = data; d[3] ^= 1; return Inputs{d, prehashed, key}; },
       "does not match"},
      {"flipped data byte (Ed)", [&] { auto d = data; d.back() ^= 0x80; return Inputs{d, legacy, key}; },
       "does not match"},
      {"one byte more", [&] { return Inputs{data + "x", prehashed, key}; }, "does not match"},
      {"another key", [&] { return Inputs{data, other->sign(data), key}; }, "made with key"},
      {"another key under the trusted key id",
       [&] {
         auto sig = patch_line(other->sign(data), 1, [&](std::string& raw) { raw.replace(2, 8, trusted_id()); });
         return Inputs{data, sig, key};
       },
       "does not match"},
      {"bad key id",
       [&] { return Inputs{data, patch_line(prehashed, 1, [](std::string& raw) { raw[4] ^= 1; }), key}; },
       "made with key"},
      {"flipped signature byte",
       [&] { return Inputs{data, patch_line(prehashed, 1, [](std::string& raw) { raw[40] ^= 1; }), key}; },
       "does not match"},
      {"edited trusted comment",
       [&] {
         auto ls = lines(prehashed);
         ls[2] = "trusted comment: released by someone else";
         return Inputs{data, from_lines(ls), key};
       },
       "trusted comment has been altered"},
      {"flipped global signature byte",
       [&] { return Inputs{data, patch_line(prehashed, 3, [](std::string& raw) { raw[0] ^= 1; }), key}; },
       "trusted comment has been altered"},
      {"ED relabelled Ed",
       [&] { return Inputs{data, patch_line(prehashed, 1, [](std::string& raw) { raw[1] = 'd'; }), key}; },
       "does not match"},
      {"unknown algorithm",
       [&] { return Inputs{data, patch_line(prehashed, 1, [](std::string& raw) { raw[1] = 'X'; }), key}; },
       "unknown algorithm"},
      {"bad base64 signature", [&] { return Inputs{data, "not*base64", key}; }, "signature is not valid base64"},
      {"bad base64 inside the signature",
       [&] {
         auto ls = lines(prehashed);
         ls[1] = "RUT%%%";
         return Inputs{data, from_lines(ls), key};
       },
       "signature is not valid base64"},
      {"truncated signature file",
       [&] {
         auto ls = lines(prehashed);
         ls.pop_back();
         return Inputs{data, from_lines(ls), key};
       },
       "not a minisign signature file"},
      {"bad base64 public key", [&] { return Inputs{data, prehashed, key.substr(1)}; },
       "public key is not valid base64"},
      {"public key of the wrong length",
       [&] { return Inputs{data, prehashed, patch_line(key, 1, [](std::string& raw) { raw.pop_back(); })}; },
       "not an Ed25519 minisign key"},
      {"no public key configured", [&] { return Inputs{data, prehashed, ""}; }, "no public key is configured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = outcome(c.make());
    if (*c.error == '\0')
      EXPECT_EQ(got, "");
    else
      EXPECT_NE(got.find(c.error), std::string::npos) << got;
  }
}

TEST_F(MinisignTest, KeyIdsReadAsMinisignPrintsThem) {
  // minisign names the key id in the public key's untrusted comment.
  for (const Signer* signer : {trusted, other}) {
    const std::string key = signer->public_key();
    EXPECT_EQ(lines(key)[0], "untrusted comment: minisign public key " + key_id_text(parse_public_key(key).key_id));
  }
  EXPECT_EQ(key_id_text({0x01, 0x02, 0, 0, 0, 0, 0, 0}), "201");
  EXPECT_EQ(key_id_text({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}), "FEDCBA9876543210");
}

}  // namespace
