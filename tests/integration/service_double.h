// Starts the service double (tests/service-double/main.mjs) on a free loopback port for the
// life of the object: HTTPS with its kept certificate, upload addresses on
// uploads.localhost, the default token required.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace double_test {

class ServiceDouble {
 public:
  // `node` and `main` are paths; `extra` are further options of main.mjs.
  ServiceDouble(const std::string& node, const std::string& main, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {node, main, "--port", "0", "--until-stdin-closes"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The double ends when its standard input closes, so it ends with this process even
    // when a test crashes.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start " + node);
    FILE* f = fdopen(out[0], "r");
    char cert[4096] = {0};
    if (!f || std::fscanf(f, "service double listening: https://127.0.0.1:%d/api/v1 certificate %4095s", &port_, cert) != 2) {
      if (f) std::fclose(f);
      throw std::runtime_error("the service double did not start");
    }
    std::fclose(f);
    cert_file_ = cert;
  }

  ~ServiceDouble() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  ServiceDouble(const ServiceDouble&) = delete;
  ServiceDouble& operator=(const ServiceDouble&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string api_base() const { return origin() + "/api/v1"; }
  // The PEM file of the certificate it serves with.
  const std::string& cert_file() const { return cert_file_; }
  std::string certificate() const {
    std::ifstream in(cert_file_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string cert_file_;
};

}  // namespace double_test
