#include "shell/acl/authority.h"

#include <algorithm>
#include <mutex>

#include "shell/acl/glob.h"

namespace shell::acl {
namespace {

constexpr std::string_view kPrefix = "plugin:";

bool fits(const GrantRecord& r, const Caller& caller) {
  if ((r.context == ExecutionContext::local) != caller.local) return false;
  bool window_ok = false;
  for (auto w : r.windows)
    if (glob_match(w, caller.window, {.require_literal_leading_dot = false})) window_ok = true;
  if (!window_ok) return false;
  if (r.webviews.empty()) return true;
  for (auto v : r.webviews)
    if (glob_match(v, caller.webview, {.require_literal_leading_dot = false})) return true;
  return false;
}

}  // namespace

std::string_view service_of(std::string_view name) {
  if (!name.starts_with(kPrefix)) return {};
  auto rest = name.substr(kPrefix.size());
  auto bar = rest.find('|');
  return bar == std::string_view::npos ? std::string_view{} : rest.substr(0, bar);
}

Authority::Authority(const GrantTable& table) {
  for (const auto& op : table.allowed) {
    operations_[std::string(op.operation)].allow.assign(op.records.begin(), op.records.end());
    for (const auto& r : op.records)
      if (r.context == ExecutionContext::local)
        for (auto w : r.windows)
          if (std::find(host_windows_.begin(), host_windows_.end(), w) == host_windows_.end()) host_windows_.emplace_back(w);
  }
  for (const auto& op : table.denied)
    operations_[std::string(op.operation)].deny.assign(op.records.begin(), op.records.end());
  for (const auto& s : table.scopes) {
    auto& g = scopes_[std::string(s.service)];
    for (auto a : s.allow) g.allow.emplace_back(a);
    for (auto d : s.deny) g.deny.emplace_back(d);
  }
}

AccessDecision Authority::check(std::string_view name, const Caller& caller) const {
  if (!name.starts_with(kPrefix)) {
    // The application's own commands carry no manifest: its own content may call them from
    // any window a capability is made for, whatever the grants say.
    bool window_ok = false;
    for (const auto& w : host_windows_)
      if (glob_match(w, caller.window, {.require_literal_leading_dot = false})) window_ok = true;
    if (caller.local && window_ok) return {AccessDecision::host_command, {}, nullptr};
    return {AccessDecision::refused, "Command " + std::string(name) + " not allowed by ACL", nullptr};
  }
  std::shared_lock guard(lock_);
  auto refused = AccessDecision{AccessDecision::refused, "Command " + std::string(name) + " not allowed by ACL", nullptr};
  auto it = operations_.find(std::string(name));
  if (it == operations_.end()) return refused;
  for (const auto& r : it->second.deny)
    if (fits(r, caller)) return refused;
  for (const auto& r : it->second.allow) {
    if (!fits(r, caller)) continue;
    auto s = scopes_.find(std::string(service_of(name)));
    return {AccessDecision::service, {}, s == scopes_.end() ? nullptr : &s->second};
  }
  return refused;
}

std::vector<const GrantRecord*> Authority::records(std::string_view operation) const {
  std::shared_lock guard(lock_);
  std::vector<const GrantRecord*> out;
  auto it = operations_.find(std::string(operation));
  if (it != operations_.end())
    for (const auto& r : it->second.allow) out.push_back(&r);
  return out;
}

const GlobalScope* Authority::scope(std::string_view service) const {
  std::shared_lock guard(lock_);
  auto it = scopes_.find(std::string(service));
  return it == scopes_.end() ? nullptr : &it->second;
}

}  // namespace shell::acl
