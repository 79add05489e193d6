// Starts the loopback object store (upload_server.mjs) with a certificate made for the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/integration/node_server.h"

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

    server_ = std::make_unique<node_test::NodeServer>(std::vector<std::string>{node, script, cert_, key});
    if (std::sscanf(server_->first_line().c_str(), "PORT %d", &port_) != 1)
      throw std::runtime_error("the loopback store did not start");
  }

  ~LoopbackStore() {
    server_.reset();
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
  std::unique_ptr<node_test::NodeServer> server_;
  int port_ = 0;
};

}  // namespace upload_test
