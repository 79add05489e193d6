#pragma once
// A session bus and an unlocked keyring daemon of the test's own, as a desktop session has
// them, so the program keeps its secrets in a real Secret Service provider and the user's
// keyring is never touched. Needs a scratch HOME and XDG_DATA_HOME (the keyring's files go
// there); the runtime folder is made under `runtime_parent`.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace e2e {

class PrivateKeyring {
 public:
  explicit PrivateKeyring(const std::filesystem::path& runtime_parent) {
    namespace fs = std::filesystem;
    const fs::path run = runtime_parent / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);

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
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  bool ready() const { return ready_; }

  static bool installed() {
    return std::system("command -v dbus-daemon >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1") == 0;
  }

 private:
  static std::string read_line(FILE* f) {
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, f)) return {};
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  pid_t bus_pid_ = -1;
  bool ready_ = false;
};

}  // namespace e2e
