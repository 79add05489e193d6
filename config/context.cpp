#include "config/context.h"

#include "acl_grants.h"
#include "bundle_config.h"
#include "extra_certificate.h"
#include "lunvar_assets.h"
#include "shell/acl/gate.h"
#include "shell/serve/serve_request.h"

#include <memory>
#include <string_view>
#include <thread>

namespace lunvar {

namespace {

shell::ExtraCertificate extra_certificate() {
  shell::ExtraCertificate extra;
  extra.pem = generated::kExtraCertificate;
  if (extra.pem.empty()) return extra;
  std::string_view hosts = generated::kExtraCertificateHosts;
  while (!hosts.empty()) {
    const auto end = hosts.find(';');
    if (std::string_view host = hosts.substr(0, end); !host.empty()) extra.hosts.emplace_back(host);
    hosts = end == std::string_view::npos ? std::string_view() : hosts.substr(end + 1);
  }
  return extra;
}

}  // namespace

shell::Context generate_context(const shell::serve::AssetIndex& assets) {
  shell::Context ctx;
  ctx.config = generated::app_config();
  ctx.package = generated::package_info();
  ctx.default_window_icon = generated::default_window_icon();
  ctx.app_scheme = generated::app_scheme();
  ctx.permissions = shell::acl::make_permission_check(acl::grant_table());
  ctx.extra_certificate = extra_certificate();
  // The start page and what it loads are decompressed while the window and the engine start.
  auto prepared = std::make_shared<shell::serve::PreparedAssets>(assets);
  std::thread([prepared] { prepared->prepare_start_page(); }).detach();
  ctx.app_protocol_ready = [&assets, prepared](const shell::WebRequest& request) {
    return shell::serve::is_prepared(assets, request.path, *prepared);
  };
  ctx.app_protocol = [&assets, prepared](const shell::WebRequest& request) {
    shell::serve::Response r = shell::serve::serve_request(assets, request.path, prepared.get());
    shell::WebResponse out;
    out.status = r.status;
    out.content_type = r.content_type;
    out.body.assign(r.body.begin(), r.body.end());
    return out;
  };
  return ctx;
}

shell::Context generate_context() { return generate_context(lunvar_assets()); }

}  // namespace lunvar
