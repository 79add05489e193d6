#pragma once

// The storage form of resolved grants. The build-time generator writes these as constant
// arrays; the authority indexes them once when the context is made.

#include <span>
#include <string_view>

namespace shell::acl {

enum class ExecutionContext { local, remote };

struct GrantRecord {
  std::string_view permission;  // the capability entry it came from ("fs:allow-exists")
  ExecutionContext context;
  std::span<const std::string_view> windows;   // glob patterns of window labels
  std::span<const std::string_view> webviews;  // empty: every web view of those windows
};

struct OperationGrants {
  std::string_view operation;  // "plugin:fs|exists"
  std::span<const GrantRecord> records;
};

struct ServiceScope {
  std::string_view service;  // "fs"
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct GrantTable {
  std::span<const OperationGrants> allowed;
  std::span<const OperationGrants> denied;
  std::span<const ServiceScope> scopes;
};

}  // namespace shell::acl
