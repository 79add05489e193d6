// The libsecret store against a real Secret Service provider: a private session bus and
// keyring daemon in a temporary home, so no user keyring is touched.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/services/secret/secret_store.h"

namespace fs = std::filesystem;
namespace secret = shell::services::secret;

namespace {

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_line(FILE* f) {
  char buf[1024];
  if (!std::fgets(buf, sizeof buf, f)) return {};
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

class PrivateKeyring {
 public:
  PrivateKeyring() {
    char tmpl[] = "/tmp/secret-store-test-XXXXXX";
    home_ = mkdtemp(tmpl);
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    unsetenv("DISPLAY");

    FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!bus) return;
    const std::string address = read_line(bus);
    bus_pid_ = std::atoi(read_line(bus).c_str());
    pclose(bus);
    if (address.empty() || bus_pid_ <= 0) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // Reads the new login keyring's password from standard input and unlocks it.
    FILE* keyring = popen("gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null", "w");
    if (!keyring) return;
    std::fputs("test", keyring);
    ready_ = pclose(keyring) == 0;
  }
  ~PrivateKeyring() {
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);  // the keyring daemon leaves with its bus
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  bool ready() const { return ready_; }

 private:
  fs::path home_;
  pid_t bus_pid_ = -1;
  bool ready_ = false;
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
  if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no keyring daemon installed";
  PrivateKeyring keyring;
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
