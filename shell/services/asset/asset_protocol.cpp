#include "shell/services/asset/asset_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <variant>

#include "shell/acl/glob.h"
#include "shell/core/files.h"
#include "shell/core/paths.h"
#include "shell/serve/mime.h"
#include "shell/serve/percent_decode.h"
#include "shell/serve/range.h"

namespace shell::services {
namespace {

WebResponse error_response(int status, const std::string& origin) {
  WebResponse r;
  r.status = status;
  r.content_type = "text/plain";
  r.body = status == 403 ? "forbidden" : "not found";
  r.headers.emplace_back("access-control-allow-origin", origin);
  return r;
}

}  // namespace

std::string asset_path(std::string_view request_path) {
  // Byte for byte: a file name need not be valid UTF-8.
  std::string p = serve::percent_decode(request_path);
  // "/" + encodeURIComponent("/home/a.pdf") decodes to "//home/a.pdf".
  if (p.starts_with("//")) p.erase(0, 1);
  if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos) return {};
  return p;
}

SchemeHandler asset_protocol(std::string origin, AssetProtocolConfig scope) {
  return [origin = std::move(origin), scope = std::move(scope)](const WebRequest& req) -> WebResponse {
    std::string requested = asset_path(req.path);
    if (requested.empty()) return error_response(404, origin);
    // The scope is checked on the place the kernel will open, links and ".." resolved.
    auto resolved = paths::resolve_path(requested);
    if (!resolved) return error_response(404, origin);
    const std::string& path = *resolved;
    acl::GlobOptions opts{.require_literal_leading_dot = scope.require_literal_leading_dot};
    bool allowed = false;
    for (const auto& a : scope.allow) allowed = allowed || acl::glob_match(a, path, opts);
    for (const auto& d : scope.deny) allowed = allowed && !acl::glob_match(d, path, opts);
    if (!allowed) return error_response(403, origin);

    auto opened = files::open_regular_file(path, files::Links::refuse);
    serve::FileOpen open_state = serve::FileOpen::ok;
    auto file = std::make_shared<files::Fd>();
    std::uint64_t size = 0;
    // A folder, a device or a pipe is not found, as a missing file.
    if (auto* error = std::get_if<SystemError>(&opened)) {
      open_state = serve::file_open_from_errno(error->code());
    } else {
      auto& regular = std::get<files::RegularFile>(opened);
      *file = std::move(regular.fd);
      size = regular.size;
    }
    std::optional<std::string_view> range;
    if (auto it = req.headers.find("range"); it != req.headers.end()) range = it->second;
    auto decision = serve::decide_local_file(open_state, size, range);

    WebResponse r;
    r.status = decision.status;
    r.headers = decision.headers;
    r.headers.emplace_back("access-control-allow-origin", origin);
    r.headers.emplace_back("access-control-expose-headers", "content-range, content-length, accept-ranges");
    if (open_state != serve::FileOpen::ok) {
      r.content_type = "text/plain";
      return r;
    }
    // The type from the first bytes, else the name; a file of unknown kind is never
    // labelled as a page.
    unsigned char head[512];
    ssize_t n = ::pread(file->get(), head, sizeof head, 0);
    r.content_type = std::string(serve::content_type_for(
        path, std::span<const std::uint8_t>(head, n > 0 ? static_cast<size_t>(n) : 0)));
    if (r.content_type == "text/html" && !path.ends_with(".html") && !path.ends_with(".htm"))
      r.content_type = "application/octet-stream";
    if (decision.length == 0 || req.method == "HEAD") return r;
    r.reader_length = decision.length;
    auto offset = std::make_shared<std::uint64_t>(decision.offset);
    const std::uint64_t end = decision.offset + decision.length;
    r.reader = [file, offset, end](char* buf, std::size_t size) -> std::ptrdiff_t {
      if (*offset >= end) return 0;
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - *offset));
      for (;;) {
        ssize_t got = ::pread(file->get(), buf, want, static_cast<off_t>(*offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        *offset += static_cast<std::uint64_t>(got);
        return got;  // 0: the file shrank; the answer ends early
      }
    };
    return r;
  };
}

}  // namespace shell::services
