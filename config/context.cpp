#include "config/context.h"

#include "acl_grants.h"
#include "bundle_config.h"
#include "extra_certificate.h"
#include "lunvar_assets.h"
#include "shell/acl/gate.h"
#include "shell/fonts/start_page_fonts.h"
#include "shell/serve/serve_request.h"

#include <webkit2/webkit2.h>

#include <chrono>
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
  // The start page and what it loads are decompressed while the window and the engine start,
  // and the family the engine draws the page's font stack with is worked out.
  auto prepared = std::make_shared<shell::serve::PreparedAssets>(assets);
  auto fonts = std::make_shared<shell::fonts::StartPageFonts>();
  std::thread([&assets, prepared, fonts] {
    prepared->prepare_start_page();
    const auto page = shell::serve::lookup_asset(assets, "/index.html");
    // This engine's font lookups were seen (in a trace of its web process) handing the
    // system-font keywords to fontconfig as written; other versions may not.
    const bool keywords_as_written = webkit_get_major_version() == 2 && webkit_get_minor_version() == 50;
    fonts->resolve(page ? std::string_view(reinterpret_cast<const char*>(page->data()), page->size()) : "",
                   keywords_as_written);
  }).detach();
  ctx.app_protocol_ready = [&assets, prepared, fonts](const shell::WebRequest& request) {
    return fonts->ready() && shell::serve::is_prepared(assets, request.path, *prepared);
  };
  ctx.app_protocol = [&assets, prepared, fonts](const shell::WebRequest& request) {
    shell::serve::Response r = shell::serve::serve_request(assets, request.path, prepared.get());
    shell::WebResponse out;
    out.status = r.status;
    out.content_type = r.content_type;
    if (r.key == "/index.html") {
      // Worked out in milliseconds at start; a page is not held up longer by fontconfig.
      const std::string page = fonts->apply({reinterpret_cast<const char*>(r.body.data()), r.body.size()},
                                            std::chrono::milliseconds(500));
      out.body.assign(page.begin(), page.end());
    } else {
      out.body.assign(r.body.begin(), r.body.end());
    }
    return out;
  };
  return ctx;
}

shell::Context generate_context() { return generate_context(lunvar_assets()); }

}  // namespace lunvar
