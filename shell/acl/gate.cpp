#include "shell/acl/gate.h"

#include "shell/core/app.h"

namespace shell::acl {

std::optional<std::string> PermissionGate::operator()(const Call& call) const {
  // Only the app's own content counts as local; a page from anywhere else matches no grant.
  bool local = call.app && call.origin == call.app->origin();
  Caller caller{call.window, call.window, local};
  auto d = authority ? authority->check(call.name, caller)
                     : AccessDecision{AccessDecision::refused, "Command " + call.name + " not allowed by ACL", nullptr};
  if (d.kind == AccessDecision::refused) return d.refusal;
  return std::nullopt;
}

PermissionCheck make_permission_check(const GrantTable& table) {
  return PermissionGate{std::make_shared<const Authority>(table)};
}

const GlobalScope* service_scope(const Context& context, std::string_view service) {
  const auto* gate = context.permissions.target<PermissionGate>();
  return gate && gate->authority ? gate->authority->scope(service) : nullptr;
}

}  // namespace shell::acl
