#include "shell/services/secret/secret_store.h"

#include <libsecret/secret.h>

#include <cctype>
#include <mutex>

#include "shell/core/app.h"

namespace shell::services::secret {
namespace {

constexpr std::size_t kMaxKey = 128;
// A token is a few hundred bytes; anything far larger is not what this store is for.
constexpr std::size_t kMaxValue = 64 * 1024;

class LibsecretStore final : public SecretStore {
 public:
  LibsecretStore(std::string schema_name, std::string label)
      : schema_name_(std::move(schema_name)), label_(std::move(label)) {
    schema_ = secret_schema_new(schema_name_.c_str(), SECRET_SCHEMA_NONE, "key", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                nullptr);
  }
  ~LibsecretStore() override { secret_schema_unref(schema_); }

  std::optional<std::string> get(const std::string& key) override {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema_, nullptr, &error, "key", key.c_str(), nullptr);
    check(error);
    if (!value) return std::nullopt;
    std::string out(value);
    secret_password_free(value);
    return out;
  }

  void set(const std::string& key, const std::string& value) override {
    GError* error = nullptr;
    const std::string label = label_ + " (" + key + ")";
    secret_password_store_sync(schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                               "key", key.c_str(), nullptr);
    check(error);
  }

  void remove(const std::string& key) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema_, nullptr, &error, "key", key.c_str(), nullptr);
    check(error);
  }

 private:
  static void check(GError* error) {
    if (!error) return;
    std::string message = error->message ? error->message : "unknown error";
    g_error_free(error);
    throw StoreUnavailable(message);
  }

  std::string schema_name_;
  std::string label_;
  SecretSchema* schema_;
};

bool valid_key(const std::string& key) {
  if (key.empty() || key.size() > kMaxKey) return false;
  for (unsigned char c : key) {
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string key_arg(Call& call) {
  std::string key = call.string_arg("key");
  if (!valid_key(key)) throw CommandError("invalid secret key: " + key);
  return key;
}

// The store is made on first use, once the app's identifier is known.
struct Holder {
  std::mutex lock;
  std::shared_ptr<SecretStore> store;
  std::string schema_name = "shell.secret";
  std::string label = "secret";

  std::shared_ptr<SecretStore> get() {
    std::lock_guard guard(lock);
    if (!store) store = libsecret_store(schema_name, label);
    return store;
  }
};

template <class F>
Json guarded(F f) {
  try {
    return f();
  } catch (const StoreUnavailable& e) {
    throw CommandError(std::string("secret store unavailable: ") + e.what());
  }
}

}  // namespace

std::unique_ptr<SecretStore> libsecret_store(std::string schema_name, std::string label) {
  return std::make_unique<LibsecretStore>(std::move(schema_name), std::move(label));
}

Service service(std::shared_ptr<SecretStore> store) {
  auto holder = std::make_shared<Holder>();
  holder->store = std::move(store);

  Service s{"secret", {}, {}, {}, {}, {}};
  s.on_setup = [holder](App& app) {
    std::lock_guard guard(holder->lock);
    if (!app.config().identifier.empty()) holder->schema_name = app.config().identifier;
    if (!app.config().product_name.empty()) holder->label = app.config().product_name;
  };
  s.op("get", blocking_op([holder](Call& call) -> Json {
    const std::string key = key_arg(call);
    return guarded([&]() -> Json {
      auto value = holder->get()->get(key);
      return value ? Json(*value) : Json(nullptr);
    });
  }));
  s.op("set", blocking_op([holder](Call& call) -> Json {
    const std::string key = key_arg(call);
    const std::string value = call.string_arg("value");
    if (value.empty()) throw CommandError("empty secret for key " + key);
    if (value.size() > kMaxValue) throw CommandError("secret too large for key " + key);
    return guarded([&]() -> Json {
      holder->get()->set(key, value);
      return nullptr;
    });
  }));
  s.op("delete", blocking_op([holder](Call& call) -> Json {
    const std::string key = key_arg(call);
    return guarded([&]() -> Json {
      holder->get()->remove(key);
      return nullptr;
    });
  }));
  return s;
}

}  // namespace shell::services::secret
