#pragma once
// Small secrets of the application (the service token) kept in the desktop's secret store
// rather than in a file, and the "secret" service that lets the page reach them.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/core/service.h"

namespace shell::services::secret {

// No secret store answers (no session bus, no provider, a locked or refused collection).
struct StoreUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Each throws StoreUnavailable when the store cannot be reached.
  virtual std::optional<std::string> get(const std::string& key) = 0;
  virtual void set(const std::string& key, const std::string& value) = 0;
  virtual void remove(const std::string& key) = 0;
};

// The freedesktop Secret Service through libsecret. Items carry the schema `schema_name`
// (the application's identifier) and the attribute "key"; `label` names them to the user.
std::unique_ptr<SecretStore> libsecret_store(std::string schema_name, std::string label);

// "plugin:secret|get" {key} -> string | null, "set" {key, value} -> null,
// "delete" {key} -> null. Runs on the blocking pool: the store may wait for an unlock
// prompt. With no store given, the libsecret one is made for the app's identifier.
Service service(std::shared_ptr<SecretStore> store = nullptr);

}  // namespace shell::services::secret
