// The core services (window, app, path, event) answering calls in an app run on a fake
// platform with one window.
#include <gtest/gtest.h>

#include <future>

#include "acl_grants.h"
#include "shell/acl/gate.h"
#include "shell/core/app.h"
#include "shell/services/services.h"
#include "tests/unit/fake_window.h"

using shell::Json;
using shell::Reply;

namespace {

struct FakePlatform : shell::Platform {
  FakeWindow window;
  std::function<void(shell::App&)> body;
  shell::App* app = nullptr;
  shell::Window& create_window(shell::App& a, const shell::WindowConfig&) override {
    app = &a;
    return window;
  }
  void load(shell::Window&, const shell::WindowConfig&) override {}
  void post(std::function<void()> fn) override { fn(); }
  std::optional<std::string> run_loop() override {
    body(*app);
    return std::nullopt;
  }
  void quit() override {}
};

struct PromiseSink : shell::ReplySink {
  std::promise<Reply> promise;
  void deliver(Reply r) override { promise.set_value(std::move(r)); }
};

Reply call(shell::App& app, const std::string& name, Json args = Json::object()) {
  auto sink = std::make_shared<PromiseSink>();
  auto reply = sink->promise.get_future();
  shell::Call c;
  c.name = name;
  c.args = std::move(args);
  c.window = "main";
  c.origin = app.origin();
  c.responder = shell::Responder(sink);
  app.handle(std::move(c));
  return reply.get();
}

void run_app(const std::function<void(shell::App&, FakeWindow&)>& body) {
  shell::Context ctx;
  ctx.app_scheme = "lunvar";
  ctx.config.product_name = "Lunvar";
  ctx.config.version = "0.6.1";
  ctx.config.identifier = "com.example.core";
  ctx.config.windows.push_back(shell::WindowConfig{});
  ctx.permissions = shell::acl::make_permission_check(lunvar::acl::grant_table());
  shell::Builder builder;
  for (auto& s : shell::services::core_services()) builder.service(std::move(s));
  auto app = std::move(builder).build(std::move(ctx));
  FakePlatform platform;
  platform.body = [&](shell::App& a) { body(a, platform.window); };
  ASSERT_FALSE(app->run(platform));
}

TEST(CoreServices, WindowControl) {
  run_app([](shell::App& app, FakeWindow& w) {
    EXPECT_EQ(call(app, "plugin:window|is_maximized", {{"label", "main"}}).value, false);
    call(app, "plugin:window|toggle_maximize", {{"label", "main"}});
    EXPECT_TRUE(w.maximized);
    EXPECT_EQ(call(app, "plugin:window|is_maximized", {{"label", "main"}}).value, true);
    call(app, "plugin:window|toggle_maximize", {{"label", "main"}});
    EXPECT_FALSE(w.maximized);
    call(app, "plugin:window|minimize", {{"label", "main"}});
    call(app, "plugin:window|start_dragging", {{"label", "main"}});
    EXPECT_TRUE(w.minimized && w.dragging);

    const std::pair<const char*, shell::ResizeEdge> edges[] = {
        {"East", shell::ResizeEdge::East},           {"North", shell::ResizeEdge::North},
        {"NorthEast", shell::ResizeEdge::NorthEast}, {"NorthWest", shell::ResizeEdge::NorthWest},
        {"South", shell::ResizeEdge::South},         {"SouthEast", shell::ResizeEdge::SouthEast},
        {"SouthWest", shell::ResizeEdge::SouthWest}, {"West", shell::ResizeEdge::West}};
    for (const auto& [name, edge] : edges) {
      EXPECT_TRUE(call(app, "plugin:window|start_resize_dragging", {{"label", "main"}, {"value", name}}).ok);
      EXPECT_EQ(w.resize, edge) << name;
    }
    auto bad = call(app, "plugin:window|start_resize_dragging", {{"label", "main"}, {"value", "Up"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(call(app, "plugin:window|minimize", {{"label", "other"}}).value, "window not found: other");
    call(app, "plugin:window|close", {{"label", "main"}});
    EXPECT_TRUE(w.closed);
  });
}

TEST(CoreServices, AppFactsPathsAndEvents) {
  run_app([](shell::App& app, FakeWindow& w) {
    EXPECT_EQ(call(app, "plugin:app|name").value, "Lunvar");
    EXPECT_EQ(call(app, "plugin:app|version").value, "0.6.1");
    EXPECT_EQ(call(app, "plugin:app|identifier").value, "com.example.core");
    auto config = call(app, "plugin:path|resolve_directory", {{"directory", "AppConfig"}});
    ASSERT_TRUE(config.ok) << config.value;
    EXPECT_TRUE(config.value.get<std::string>().ends_with("/com.example.core"));
    EXPECT_FALSE(call(app, "plugin:path|resolve_directory", {{"directory", "Nowhere"}}).ok);
    EXPECT_EQ(call(app, "plugin:path|join", {{"paths", {"/out", "sub", "..", "A.pdf"}}}).value, "/out/A.pdf");
    EXPECT_EQ(call(app, "plugin:path|dirname", {{"path", "/"}}).value, "Path does not have a parent");
    EXPECT_EQ(call(app, "plugin:path|basename", {{"path", "/out/A.pdf"}, {"ext", ".pdf"}}).value, "A");
    EXPECT_EQ(call(app, "plugin:event|listen", {{"event", "x"}}).value, nullptr);
    call(app, "plugin:event|emit", {{"event", "weft://custom"}, {"payload", {{"n", 1}}}});
    ASSERT_EQ(w.scripts.size(), 1u);
    EXPECT_NE(w.scripts[0].find("\"weft://custom\""), std::string::npos);
  });
}

}  // namespace
