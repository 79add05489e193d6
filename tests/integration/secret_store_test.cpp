// The libsecret store against a real Secret Service provider: a private session bus and
// keyring daemon in a temporary home, so no user keyring is touched.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/services/secret/secret_store.h"
#include "tests/e2e/private_keyring.h"

namespace fs = std::filesystem;
namespace secret = shell::services::secret;

namespace {

// A scratch home for the keyring's files, and the keyring on a bus of its own.
class ScratchKeyring {
 public:
  ScratchKeyring() : home_(make_home()) { keyring_.emplace(home_); }
  ~ScratchKeyring() {
    keyring_.reset();  // the daemons first, then their files
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  bool ready() const { return keyring_->ready(); }

 private:
  static fs::path make_home() {
    char tmpl[] = "/tmp/secret-store-test-XXXXXX";
    fs::path home = mkdtemp(tmpl);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    unsetenv("DISPLAY");
    return home;
  }
  fs::path home_;
  std::optional<e2e::PrivateKeyring> keyring_;
};

}  // namespace

TEST(LibsecretStore, WithoutASessionBusIsUnavailableRatherThanStuck) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/secret-store-test-bus", 1);
  unsetenv("DISPLAY");
  auto store = secret::libsecret_store("com.example.secrettest", "Secret test");
  EXPECT_THROW(store->get("token"), secret::StoreUnavailable);
  EXPECT_THROW(store->set("token", "t"), secret::StoreUnavailable);
}

TEST(LibsecretStore, KeepsASecretInTheDesktopKeyring) {
  if (!e2e::PrivateKeyring::installed()) GTEST_SKIP() << "no keyring daemon installed";
  ScratchKeyring keyring;
  ASSERT_TRUE(keyring.ready());

  auto store = secret::libsecret_store("com.example.secrettest", "Secret test");
  EXPECT_EQ(store->get("token"), std::nullopt);
  store->set("token", "first");
  store->set("token", "second");
  store->set("other", "kept apart");
  EXPECT_EQ(store->get("token"), "second");
  EXPECT_EQ(store->get("other"), "kept apart");

  // Another application's schema does not see it.
  EXPECT_EQ(secret::libsecret_store("com.example.elsewhere", "Other")->get("token"), std::nullopt);

  store->remove("token");
  EXPECT_EQ(store->get("token"), std::nullopt);
  EXPECT_EQ(store->get("other"), "kept apart");
}
