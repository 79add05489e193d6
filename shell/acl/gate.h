#pragma once
// The shell's per-call permission check over an Authority, and the way services reach
// the global scope that goes with their grants.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl/authority.h"
#include "shell/core/context.h"

namespace shell::acl {

struct PermissionGate {
  std::shared_ptr<const Authority> authority;
  // nullopt lets the call go on; otherwise the refusal text.
  std::optional<std::string> operator()(const Call& call) const;
};

PermissionCheck make_permission_check(const GrantTable& table);

// The global scope of `service` from the context's permission check; null when the
// context has none (then every scoped operation is refused).
const GlobalScope* service_scope(const Context& context, std::string_view service);

}  // namespace shell::acl
