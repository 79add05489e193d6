// "plugin:path|...": base directories and path arithmetic.
#include "shell/core/app.h"
#include "shell/services/path/base_dirs.h"
#include "shell/services/path/path_ops.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

std::vector<std::string> paths_arg(const Call& c) {
  const Json& v = c.arg("paths");
  if (!v.is_array()) throw ArgError("paths", std::string(c.command()), "expected a list of strings");
  std::vector<std::string> out;
  for (const auto& p : v) {
    if (!p.is_string()) throw ArgError("paths", std::string(c.command()), "expected a list of strings");
    out.push_back(p.get<std::string>());
  }
  return out;
}

template <class T>
T or_fail(std::optional<T> v, const char* message) {
  if (!v) throw CommandError(std::string(message));
  return std::move(*v);
}

}  // namespace

Service path_service() {
  Service s{"path", {}, {}, {}, {}, {}};
  s.op("resolve_directory", sync_op([](Call& c) -> Json {
    std::string name = c.string_arg("directory");
    auto dir = path::base_directory(name, c.app->config().identifier);
    if (!dir) throw CommandError("unknown or unavailable base directory: " + name);
    auto sub = c.optional_string_arg("path");
    return sub && !sub->empty() ? path::join({*dir, *sub}) : *dir;
  }));
  s.op("resolve", sync_op([](Call& c) -> Json { return path::resolve(paths_arg(c)); }));
  s.op("join", sync_op([](Call& c) -> Json { return path::join(paths_arg(c)); }));
  s.op("normalize", sync_op([](Call& c) -> Json { return path::normalize(c.string_arg("path")); }));
  s.op("is_absolute", sync_op([](Call& c) -> Json { return path::is_absolute(c.string_arg("path")); }));
  s.op("dirname", sync_op([](Call& c) -> Json {
    return or_fail(path::dirname(c.string_arg("path")), "Path does not have a parent");
  }));
  s.op("extname", sync_op([](Call& c) -> Json {
    return or_fail(path::extname(c.string_arg("path")), "Path does not have an extension");
  }));
  s.op("basename", sync_op([](Call& c) -> Json {
    auto name = or_fail(path::basename(c.string_arg("path")), "Path does not have a basename");
    if (auto ext = c.optional_string_arg("ext"); ext && name.size() > ext->size() && name.ends_with(*ext))
      name.resize(name.size() - ext->size());
    return name;
  }));
  return s;
}

}  // namespace shell::services
