#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shell/core/operation.h"
#include "shell/services/secret/secret_store.h"

namespace secret = shell::services::secret;

namespace {

struct MemoryStore : secret::SecretStore {
  std::map<std::string, std::string> items;
  bool unavailable = false;

  void reachable() const {
    if (unavailable) throw secret::StoreUnavailable("The name org.freedesktop.secrets was not provided");
  }
  std::optional<std::string> get(const std::string& key) override {
    reachable();
    auto it = items.find(key);
    return it == items.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) override {
    reachable();
    items[key] = value;
  }
  void remove(const std::string& key) override {
    reachable();
    items.erase(key);
  }
};

struct CapturingSink : shell::ReplySink {
  std::optional<shell::Reply> reply;
  void deliver(shell::Reply r) override { reply = std::move(r); }
};

class SecretService : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  shell::Service service = secret::service(store);

  shell::Reply call(const std::string& op, shell::Json args) {
    auto sink = std::make_shared<CapturingSink>();
    shell::Call c;
    c.name = "plugin:secret|" + op;
    c.args = std::move(args);
    c.responder = shell::Responder(sink);
    const auto& operation = service.operations.at(op);
    EXPECT_EQ(operation.run_on, shell::RunOn::Blocking) << op;
    shell::run_body(operation.body, c);
    EXPECT_TRUE(sink->reply.has_value());
    return sink->reply.value_or(shell::Reply::failure("no reply"));
  }
};

}  // namespace

TEST_F(SecretService, KeepsReplacesAndForgetsASecret) {
  EXPECT_EQ(call("get", {{"key", "lunvar_token"}}).value, nullptr);
  EXPECT_TRUE(call("set", {{"key", "lunvar_token"}, {"value", "t1"}}).ok);
  EXPECT_TRUE(call("set", {{"key", "lunvar_token"}, {"value", "t2"}}).ok);
  EXPECT_EQ(call("get", {{"key", "lunvar_token"}}).value, "t2");
  EXPECT_EQ(call("delete", {{"key", "lunvar_token"}}).value, nullptr);
  EXPECT_EQ(call("get", {{"key", "lunvar_token"}}).value, nullptr);
  // Deleting what is not there is not an error.
  EXPECT_TRUE(call("delete", {{"key", "lunvar_token"}}).ok);
}

TEST_F(SecretService, RefusesBadArgumentsBeforeTouchingTheStore) {
  store->unavailable = true;  // any store access would give another error
  const struct {
    const char* op;
    shell::Json args;
    const char* expected;
  } cases[] = {
      {"get", shell::Json::object(), "invalid args `key` for command `get`: command get missing required key key"},
      {"get", {{"key", 7}}, "invalid args `key` for command `get`: invalid type: integer `7`, expected a string"},
      {"get", {{"key", ""}}, "invalid secret key: "},
      {"get", {{"key", "../login"}}, "invalid secret key: ../login"},
      {"delete", {{"key", "a b"}}, "invalid secret key: a b"},
      {"get", {{"key", std::string(129, 'k')}}, nullptr},
      {"set", {{"key", "k"}}, "invalid args `value` for command `set`: command set missing required key value"},
      {"set", {{"key", "k"}, {"value", ""}}, "empty secret for key k"},
      {"set", {{"key", "k"}, {"value", std::string(64 * 1024 + 1, 'v')}}, "secret too large for key k"},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.op, c.args);
    EXPECT_FALSE(reply.ok) << c.args.dump();
    if (c.expected) EXPECT_EQ(reply.value, c.expected) << c.args.dump();
    else EXPECT_EQ(reply.value.get<std::string>().rfind("invalid secret key: ", 0), 0u);
  }
}

TEST_F(SecretService, ReportsAMissingStoreAsUnavailable) {
  store->unavailable = true;
  for (const auto& [op, args] : std::map<std::string, shell::Json>{
           {"get", {{"key", "lunvar_token"}}},
           {"set", {{"key", "lunvar_token"}, {"value", "t"}}},
           {"delete", {{"key", "lunvar_token"}}}}) {
    const auto reply = call(op, args);
    EXPECT_FALSE(reply.ok) << op;
    EXPECT_EQ(reply.value, "secret store unavailable: The name org.freedesktop.secrets was not provided") << op;
  }
}
