// Starts the service double (tests/service-double/main.mjs) on a free loopback port for the
// life of the object: HTTPS with its kept certificate, upload addresses on
// uploads.localhost, the default token required.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/integration/node_server.h"

namespace double_test {

class ServiceDouble {
 public:
  // `node` and `main` are paths; `extra` are further options of main.mjs.
  ServiceDouble(const std::string& node, const std::string& main, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {node, main, "--port", "0", "--until-stdin-closes"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<node_test::NodeServer>(std::move(args));
    char cert[4096] = {0};
    if (std::sscanf(server_->first_line().c_str(), "service double listening: https://127.0.0.1:%d/api/v1 certificate %4095s",
                    &port_, cert) != 2)
      throw std::runtime_error("the service double did not start: " + server_->first_line());
    cert_file_ = cert;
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
  std::unique_ptr<node_test::NodeServer> server_;
  int port_ = 0;
  std::string cert_file_;
};

}  // namespace double_test
