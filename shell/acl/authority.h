#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/acl/grant_table.h"

namespace shell::acl {

// Who is calling: the window and web view the call came from, and whether the calling
// page is the application's own content.
struct Caller {
  std::string_view window;
  std::string_view webview;
  bool local = true;
};

struct GlobalScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct AccessDecision {
  enum Kind { service, host_command, refused } kind;
  std::string refusal;         // when refused
  const GlobalScope* scope{};  // when a service call goes ahead; null if the service has none
};

// Decides, once per call, whether a call may proceed. Made once from the resolved grants
// and never changed; checks only read.
class Authority {
 public:
  Authority() = default;
  explicit Authority(const GrantTable& table);

  AccessDecision check(std::string_view name, const Caller& caller) const;

  // The records granted for a full operation name (empty when none).
  std::vector<const GrantRecord*> records(std::string_view operation) const;
  const GlobalScope* scope(std::string_view service) const;

 private:
  struct Entry {
    std::vector<GrantRecord> allow;
    std::vector<GrantRecord> deny;
  };
  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, Entry> operations_;
  std::unordered_map<std::string, GlobalScope> scopes_;
  std::vector<std::string> host_windows_;  // window patterns of the grants for local content
};

// "plugin:fs|exists" -> "fs"; empty when the name is not a service operation.
std::string_view service_of(std::string_view name);

}  // namespace shell::acl
