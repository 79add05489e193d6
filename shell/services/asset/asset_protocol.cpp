#include "shell/services/asset/asset_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "shell/acl/glob.h"
#include "shell/core/paths.h"
#include "shell/serve/mime.h"
#include "shell/serve/percent_decode.h"
#include "shell/serve/range.h"

namespace shell::services {
namespace {

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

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

    auto file = std::make_shared<OpenFile>();
    // Without blocking: opening a named pipe would otherwise wait for a writer for ever.
    file->fd = paths::open_resolved(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st{};
    serve::FileOpen open_state = serve::FileOpen::ok;
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) open_state = serve::file_open_from_errno(errno);
    else if (!S_ISREG(st.st_mode)) open_state = serve::FileOpen::not_found;  // a folder or a device
    std::optional<std::string_view> range;
    if (auto it = req.headers.find("range"); it != req.headers.end()) range = it->second;
    auto decision = serve::decide_local_file(open_state, static_cast<std::uint64_t>(st.st_size), range);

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
    ssize_t n = ::pread(file->fd, head, sizeof head, 0);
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
        ssize_t got = ::pread(file->fd, buf, want, static_cast<off_t>(*offset));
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
