// Build-time resolver of the permission set: reads the services' permission manifests and
// the application's capabilities, and writes the grant tables the executable is built
// with. Any permission that cannot be found ends the build.
//
//   aclgen --platform linux --out <file.cpp> --header <file.h> --function <qualified name>
//          --capability <capability.json>... <manifest.json>...

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Permission {
  std::vector<std::string> allow, deny;   // operation names
  std::vector<json> scope_allow, scope_deny;
  std::vector<std::string> platforms;     // empty: every platform
};

struct Manifest {
  std::string name;     // "fs", "core:window", "core"
  std::string service;  // "fs", "window"; empty for "core"
  std::string file;
  std::vector<std::string> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

// What one capability entry amounts to once every set below it is expanded.
struct Resolved {
  std::set<std::pair<std::string, std::string>> allow, deny;  // (service, operation)
  std::map<std::string, std::vector<json>> scope_allow, scope_deny;  // by service
};

std::vector<std::string> strings(const json& j, const std::string& where) {
  std::vector<std::string> out;
  if (j.is_null()) return out;
  if (!j.is_array()) throw Failure(where + ": expected a list of strings");
  for (const auto& v : j) {
    if (!v.is_string()) throw Failure(where + ": expected a list of strings");
    out.push_back(v.get<std::string>());
  }
  return out;
}

json read_json(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw Failure("cannot read " + file);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw Failure(file + ": " + e.what());
  }
}

Manifest load_manifest(const std::string& file) {
  json j = read_json(file);
  Manifest m;
  m.file = file;
  m.name = j.at("name").get<std::string>();
  m.service = m.name == "core" ? "" : (m.name.starts_with("core:") ? m.name.substr(5) : m.name);
  m.default_set = strings(j.value("default", json::array()), file + " default");
  const json permissions = j.value("permissions", json::object());
  const json sets = j.value("sets", json::object());
  for (const auto& [id, p] : permissions.items()) {
    Permission perm;
    if (p.contains("commands")) {
      perm.allow = strings(p["commands"].value("allow", json::array()), file + " " + id);
      perm.deny = strings(p["commands"].value("deny", json::array()), file + " " + id);
    }
    if (p.contains("scope")) {
      const json allow = p["scope"].value("allow", json::array()), deny = p["scope"].value("deny", json::array());
      perm.scope_allow.assign(allow.begin(), allow.end());
      perm.scope_deny.assign(deny.begin(), deny.end());
    }
    perm.platforms = strings(p.value("platforms", json::array()), file + " " + id);
    m.permissions[id] = std::move(perm);
  }
  for (const auto& [id, s] : sets.items()) m.sets[id] = strings(s, file + " " + id);
  return m;
}

class Resolver {
 public:
  Resolver(std::map<std::string, Manifest> manifests, std::string platform)
      : manifests_(std::move(manifests)), platform_(std::move(platform)) {}

  // "fs:allow-exists" -> the manifest "fs" and the identifier "allow-exists".
  std::pair<const Manifest*, std::string> split(const std::string& full) const {
    auto colon = full.rfind(':');
    if (colon == std::string::npos) throw Failure("permission " + full + " names no manifest");
    auto it = manifests_.find(full.substr(0, colon));
    if (it == manifests_.end()) throw Failure("unknown permission " + full + ": no manifest " + full.substr(0, colon));
    return {&it->second, full.substr(colon + 1)};
  }

  void expand(const Manifest& m, const std::string& id, Resolved& out, std::vector<std::string>& stack) const {
    std::string full = m.name + ":" + id;
    for (const auto& s : stack)
      if (s == full) throw Failure("permission set " + full + " contains itself");
    stack.push_back(full);
    if (auto p = m.permissions.find(id); p != m.permissions.end()) {
      const Permission& perm = p->second;
      bool here = perm.platforms.empty();
      for (const auto& pl : perm.platforms) here = here || pl == platform_;
      if (here) {
        for (const auto& op : perm.allow) out.allow.insert({m.service, op});
        for (const auto& op : perm.deny) out.deny.insert({m.service, op});
        for (const auto& e : perm.scope_allow) out.scope_allow[m.service].push_back(e);
        for (const auto& e : perm.scope_deny) out.scope_deny[m.service].push_back(e);
      }
    } else if (auto s = m.sets.find(id); s != m.sets.end()) {
      for (const auto& member : s->second) expand_member(m, member, out, stack);
    } else if (id == "default") {
      for (const auto& member : m.default_set) expand_member(m, member, out, stack);
    } else {
      throw Failure("unknown permission " + full + " (" + m.file + ")");
    }
    stack.pop_back();
  }

 private:
  // Members name a permission of their own manifest; only the "core" manifest gathers
  // the defaults of others by their full names.
  void expand_member(const Manifest& m, const std::string& member, Resolved& out, std::vector<std::string>& stack) const {
    if (member.find(':') != std::string::npos) {
      if (m.name != "core") throw Failure(m.name + ": set member " + member + " names another manifest");
      auto [other, id] = split(member);
      expand(*other, id, out, stack);
    } else {
      expand(m, member, out, stack);
    }
  }

  std::map<std::string, Manifest> manifests_;
  std::string platform_;
};

struct Record {
  std::string permission;
  std::vector<std::string> windows, webviews;
};

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) throw Failure("control character in generated text");
    out += c;
  }
  return out + "\"";
}

std::string scope_path(const json& e, const std::string& where) {
  if (e.is_string()) return e.get<std::string>();
  if (e.is_object() && e.contains("path") && e["path"].is_string()) return e["path"].get<std::string>();
  throw Failure(where + ": a scope entry needs a \"path\"");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string platform = "linux", out_cpp, out_h, function;
    std::vector<std::string> capability_files, manifest_files;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw Failure(a + " needs a value");
        return argv[++i];
      };
      if (a == "--platform") platform = next();
      else if (a == "--out") out_cpp = next();
      else if (a == "--header") out_h = next();
      else if (a == "--function") function = next();
      else if (a == "--capability") capability_files.push_back(next());
      else manifest_files.push_back(a);
    }
    if (out_cpp.empty() || out_h.empty() || function.empty() || capability_files.empty())
      throw Failure("usage: aclgen --out F.cpp --header F.h --function NS::NAME --capability C.json MANIFEST...");

    std::map<std::string, Manifest> manifests;
    for (const auto& f : manifest_files) {
      Manifest m = load_manifest(f);
      if (manifests.count(m.name)) throw Failure("manifest " + m.name + " given twice");
      manifests.emplace(m.name, std::move(m));
    }
    Resolver resolver(manifests, platform);

    // operation -> records, in capability order
    std::map<std::string, std::vector<Record>> allowed, denied;
    std::map<std::string, std::vector<std::string>> scope_allow, scope_deny;
    for (const auto& file : capability_files) {
      json cap = read_json(file);
      std::string cap_id = cap.at("identifier").get<std::string>();
      if (cap.contains("remote")) throw Failure(file + ": remote capabilities are not supported");
      if (!cap.value("local", true)) throw Failure(file + ": a capability must cover local content");
      auto windows = strings(cap.value("windows", json::array()), file + " windows");
      auto webviews = strings(cap.value("webviews", json::array()), file + " webviews");
      if (windows.empty()) throw Failure(file + ": capability " + cap_id + " names no window");
      for (const auto& entry : cap.at("permissions")) {
        std::string full;
        if (entry.is_string()) full = entry.get<std::string>();
        else if (entry.is_object() && entry.contains("identifier")) full = entry["identifier"].get<std::string>();
        else throw Failure(file + ": a permission entry must be a name or an object with \"identifier\"");
        auto [m, id] = resolver.split(full);
        Resolved r;
        std::vector<std::string> stack;
        resolver.expand(*m, id, r, stack);
        if (entry.is_object()) {
          const json allow = entry.value("allow", json::array()), deny = entry.value("deny", json::array());
          for (const auto& e : allow) r.scope_allow[m->service].push_back(e);
          for (const auto& e : deny) r.scope_deny[m->service].push_back(e);
        }
        Record rec{full, windows, webviews};
        for (const auto& [svc, op] : r.allow) allowed["plugin:" + svc + "|" + op].push_back(rec);
        for (const auto& [svc, op] : r.deny) denied["plugin:" + svc + "|" + op].push_back(rec);
        for (const auto& [svc, es] : r.scope_allow)
          for (const auto& e : es) scope_allow[svc].push_back(scope_path(e, full));
        for (const auto& [svc, es] : r.scope_deny)
          for (const auto& e : es) scope_deny[svc].push_back(scope_path(e, full));
      }
    }

    auto ns_end = function.rfind("::");
    std::string ns = ns_end == std::string::npos ? "" : function.substr(0, ns_end);
    std::string fname = ns_end == std::string::npos ? function : function.substr(ns_end + 2);

    std::ostringstream h;
    h << "#pragma once\n// Generated by aclgen from the permission manifests and capabilities.\n"
      << "#include \"shell/acl/grant_table.h\"\n\n";
    if (!ns.empty()) h << "namespace " << ns << " {\n";
    h << "const shell::acl::GrantTable& " << fname << "();\n";
    if (!ns.empty()) h << "}\n";

    std::ostringstream c;
    c << "// Generated by aclgen from the permission manifests and capabilities.\n"
      << "#include " << quote(out_h.substr(out_h.find_last_of('/') + 1)) << "\n\n"
      << "namespace {\nusing namespace shell::acl;\nusing namespace std::string_view_literals;\n\n";
    std::map<std::vector<std::string>, std::string> lists;  // string list -> array name
    auto list = [&](const std::vector<std::string>& v) -> std::string {
      if (v.empty()) return "{}";
      auto [it, fresh] = lists.emplace(v, "s" + std::to_string(lists.size()));
      if (fresh) {
        c << "constexpr std::string_view " << it->second << "[] = {";
        for (size_t i = 0; i < v.size(); ++i) c << (i ? ", " : "") << quote(v[i]) << "sv";
        c << "};\n";
      }
      return it->second;
    };
    int n = 0;
    auto ops = [&](const std::map<std::string, std::vector<Record>>& table, const std::string& name) {
      std::vector<std::pair<std::string, std::string>> rows;
      for (const auto& [op, recs] : table) {
        std::vector<std::string> parts;
        for (const auto& r : recs) {
          std::string w = list(r.windows), v = list(r.webviews);
          std::string part = "{";
          part += quote(r.permission);
          part += "sv, ExecutionContext::local, " + w + ", " + v + "}";
          parts.push_back(std::move(part));
        }
        std::string arr = "r" + std::to_string(n++);
        c << "constexpr GrantRecord " << arr << "[] = {";
        for (size_t i = 0; i < parts.size(); ++i) c << (i ? ", " : "") << parts[i];
        c << "};\n";
        rows.push_back({op, arr});
      }
      if (rows.empty()) return std::string("{}");
      c << "constexpr OperationGrants " << name << "[] = {\n";
      for (const auto& [op, arr] : rows) c << "  {" << quote(op) << "sv, " << arr << "},\n";
      c << "};\n";
      return name;
    };
    std::string a = ops(allowed, "allowed");
    std::string d = ops(denied, "denied");
    std::set<std::string> scoped;
    for (const auto& [s, _] : scope_allow) scoped.insert(s);
    for (const auto& [s, _] : scope_deny) scoped.insert(s);
    std::vector<std::string> scope_rows;
    for (const auto& s : scoped)
      scope_rows.push_back("{" + quote(s) + "sv, " + list(scope_allow[s]) + ", " + list(scope_deny[s]) + "}");
    std::string sc = "{}";
    if (!scope_rows.empty()) {
      c << "constexpr ServiceScope scopes[] = {";
      for (size_t i = 0; i < scope_rows.size(); ++i) c << (i ? ", " : "") << scope_rows[i];
      c << "};\n";
      sc = "scopes";
    }
    c << "constexpr GrantTable table{" << a << ", " << d << ", " << sc << "};\n}  // namespace\n\n";
    if (!ns.empty()) c << "namespace " << ns << " {\n";
    c << "const shell::acl::GrantTable& " << fname << "() { return table; }\n";
    if (!ns.empty()) c << "}\n";

    auto write = [](const std::string& path, const std::string& text) {
      std::ofstream out(path, std::ios::trunc);
      if (!(out << text)) throw Failure("cannot write " + path);
    };
    write(out_h, h.str());
    write(out_cpp, c.str());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "aclgen: " << e.what() << "\n";
    return 1;
  }
}
