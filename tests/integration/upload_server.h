// Starts the loopback object store (upload_server.mjs) with a certificate made for the run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace upload_test {

class LoopbackStore {
 public:
  // `node` and `script` are paths; the certificate goes into a fresh temporary folder.
  LoopbackStore(const std::string& node, const std::string& script) {
    char tmpl[] = "/tmp/lunvar-store-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    cert_ = dir_ + "/cert.pem";
    const std::string key = dir_ + "/key.pem";
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1"
        " -subj /CN=localhost -addext subjectAltName=DNS:localhost,DNS:bucket.localhost,"
        "DNS:s3.bucket.localhost -keyout '" + key + "' -out '" + cert_ + "' 2>/dev/null";
    if (std::system(make_cert.c_str()) != 0) throw std::runtime_error("openssl failed");

    // The server reads its standard input until it closes, so it ends with this process
    // even when a test crashes.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {node.c_str(), script.c_str(), cert_.c_str(), key.c_str(), nullptr};
    const int rc = posix_spawn(&pid_, node.c_str(), &actions, nullptr,
                               const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start " + node);
    FILE* f = fdopen(out[0], "r");
    if (!f || std::fscanf(f, "PORT %d", &port_) != 1) {
      if (f) std::fclose(f);
      throw std::runtime_error("the loopback store did not start");
    }
    std::fclose(f);
  }

  ~LoopbackStore() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  LoopbackStore(const LoopbackStore&) = delete;
  LoopbackStore& operator=(const LoopbackStore&) = delete;

  int port() const { return port_; }
  const std::string& cert_file() const { return cert_; }
  const std::string& dir() const { return dir_; }
  // An https URL on the store for `path` ("/status/204"), under host `host`.
  std::string url(const std::string& path, const std::string& host = "bucket.localhost") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::string dir_, cert_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace upload_test
