// "plugin:fs|...": the file-system operations, every path checked against the global
// scope of the permission set before it is touched.
#include <memory>
#include <mutex>

#include "shell/acl/gate.h"
#include "shell/acl/scope.h"
#include "shell/core/app.h"
#include "shell/core/paths.h"
#include "shell/services/fs/base64.h"
#include "shell/services/fs/fs_ops.h"
#include "shell/services/path/base_dirs.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

// The scope with its directory variables resolved, made once per app on first use.
struct ScopeCache {
  std::once_flag once;
  acl::FsScope scope;
};

const acl::FsScope& scope_for(App& app, ScopeCache& cache) {
  std::call_once(cache.once, [&] {
    const acl::GlobalScope* g = acl::service_scope(app.context(), "fs");
    if (!g) return;  // no grants: the empty scope refuses every path
    std::string id = app.config().identifier;
    cache.scope = acl::FsScope::resolve(g->allow, g->deny, [id](std::string_view var) {
      return path::base_directory(var, id);
    });
  });
  return cache.scope;
}

enum class Last { follow, keep };

// The path an operation will use: resolved as the kernel would resolve it, and checked
// in that form, so a link cannot carry a checked path somewhere unchecked ("docs/link/.."
// is the folder above the link's target). Where the operation keeps a final link (rename,
// mkdir), the place the link leads to must be in scope too. The operation then acts on
// this path without following any link in it, so what it reaches is what was checked.
std::string checked_path(const Call& call, ScopeCache& cache, std::string_view key, Last last = Last::follow) {
  std::string p = call.string_arg(key);
  const auto& scope = scope_for(*call.app, cache);
  if (auto refusal = scope.check(p)) throw CommandError(*refusal);
  auto used = paths::resolve_path(p, last == Last::follow);
  if (!used || !scope.allows(*used)) throw CommandError("forbidden path: " + p);
  if (last == Last::keep) {
    auto reached = paths::resolve_path(p, true);
    if (!reached || !scope.allows(*reached)) throw CommandError("forbidden path: " + p);
  }
  return *used;
}

// The bytes `write_file` is to write: its "data" argument, bytes as the bridge carries them
// or base64 text. Bytes are written where they lie; text is decoded into `decoded` first.
std::string_view write_data(const Call& call, std::string& decoded) {
  if (const Json& data = call.arg("data"); data.is_binary()) {
    const auto& bytes = data.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  auto bytes = base64_decode(call.string_arg("data"));
  if (!bytes) throw ArgError("data", "write_file", "not valid base64");
  decoded = std::move(*bytes);
  return decoded;
}

template <class T>
T take(fs::Result<T> r) {
  if (!r) throw CommandError(r.error);
  return std::move(*r.value);
}

}  // namespace

Service fs_service() {
  auto cache = std::make_shared<ScopeCache>();
  Service s{"fs", {}, {}, {}, {}, {}};
  s.op("exists", blocking_op([cache](Call& c) -> Json { return fs::exists(checked_path(c, *cache, "path")); }));
  s.op("rename", blocking_op([cache](Call& c) -> Json {
    auto from = checked_path(c, *cache, "oldPath", Last::keep);
    auto to = checked_path(c, *cache, "newPath", Last::keep);
    take(fs::rename_no_replace(from, to));
    return nullptr;
  }));
  s.op("mkdir", blocking_op([cache](Call& c) -> Json {
    auto p = checked_path(c, *cache, "path", Last::keep);
    const Json& options = c.arg("options");
    bool recursive = options.is_object() && options.value("recursive", false);
    take(fs::make_dir(p, recursive));
    return nullptr;
  }));
  s.op("write_file", blocking_op([cache](Call& c) -> Json {
    auto p = checked_path(c, *cache, "path");
    std::string decoded;
    take(fs::write_file_atomic(p, write_data(c, decoded)));
    return nullptr;
  }));
  s.op("read_file", blocking_op([cache](Call& c) -> Json {
    return base64_encode(take(fs::read_file(checked_path(c, *cache, "path"))));
  }));
  s.op("read_dir", blocking_op([cache](Call& c) -> Json {
    Json entries = Json::array();
    for (const auto& e : take(fs::list_dir(checked_path(c, *cache, "path")))) {
      entries.push_back(
          Json{{"name", e.name}, {"isDirectory", e.is_directory}, {"isFile", e.is_file}, {"isSymlink", e.is_symlink}});
    }
    return entries;
  }));
  s.op("stat", blocking_op([cache](Call& c) -> Json {
    auto info = take(fs::stat_path(checked_path(c, *cache, "path")));
    return Json{{"size", info.size},
                {"isFile", info.is_file},
                {"isDirectory", info.is_directory},
                {"mtime", info.mtime_ms ? Json(*info.mtime_ms) : Json(nullptr)}};
  }));
  return s;
}

}  // namespace shell::services
