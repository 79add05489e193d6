// The configuration compiled into the program, and the open scope built from the web domain.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "bundle_config.h"
#include "bundle.h"
#include "settings.h"

TEST(BundleConfig, MainWindowAsConfigured) {
  shell::AppConfig c = lunvar::generated::app_config();
  EXPECT_EQ(c.product_name, "Lunvar");
  EXPECT_EQ(c.version, "0.6.1");
  EXPECT_EQ(c.identifier, "com.korvenhall.lunvar");
  ASSERT_EQ(c.windows.size(), 1u);
  const shell::WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Lunvar");
  EXPECT_EQ(w.width, 1400);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.theme);
  EXPECT_TRUE(w.decorations && w.resizable && w.drag_drop_enabled && w.visible && w.focus);
  EXPECT_FALSE(w.incognito || w.fullscreen || w.maximized || w.zoom_hotkeys_enabled || w.always_on_top);
  EXPECT_FALSE(c.csp.has_value());
  EXPECT_EQ(c.asset_protocol.allow, std::vector<std::string>{"**"});
  EXPECT_FALSE(c.asset_protocol.require_literal_leading_dot);
  EXPECT_EQ(c.capabilities, std::vector<std::string>{"default"});
  EXPECT_EQ(c.plugins["shell"]["open"], ctxgen::open_scope_pattern(LUNVAR_SERVICE_WEB_DOMAIN));
  EXPECT_EQ(c.plugins["updater"]["endpoints"], shell::Json::array({LUNVAR_UPDATE_ENDPOINT}));

  auto icon = lunvar::generated::default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);
  EXPECT_EQ(lunvar::generated::package_info().crate_name, "lunvar-client");
}

TEST(OpenScope, AcceptsLocalPathsAndTheServiceDomainOnly) {
  std::string pattern = ctxgen::open_scope_pattern("lunvar.app");
  EXPECT_EQ(pattern, "^(/.+|https://([a-z0-9-]+\\.)?lunvar\\.app(/.*)?)$");
  std::regex scope(pattern);
  struct Case {
    const char* target;
    bool accepted;
  } cases[] = {
      {"/Users/someone/Drawings", true},
      {"https://lunvar.app", true},
      {"https://lunvar.app/releases", true},
      {"https://docs.lunvar.app/guide/start", true},
      {"/", false},
      {"relative/path", false},
      {"file:///etc/passwd", false},
      {"http://lunvar.app/", false},
      {"https://a.b.lunvar.app/", false},
      {"https://lunvar.app.evil.com/", false},
      {"https://lunvarxapp/", false},
      {"https://lunvar.app?x=1", false},
      {"https://Docs.lunvar.app/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(std::regex_match(c.target, scope), c.accepted) << c.target;
}

// A development build's web domain is the service double's host and port.
TEST(OpenScope, ADomainWithAPortAdmitsThatPortOnly) {
  std::regex scope(ctxgen::open_scope_pattern("localhost:47321"));
  struct Case {
    const char* target;
    bool accepted;
  } cases[] = {
      {"https://localhost:47321/portal/usage", true},
      {"https://localhost:47321/releases/0.6.1", true},
      {"https://localhost:47322/portal/usage", false},
      {"https://localhost/portal/usage", false},
      {"https://127.0.0.1:47321/portal/usage", false},
      {"http://localhost:47321/portal/usage", false},
  };
  for (const auto& c : cases) EXPECT_EQ(std::regex_match(c.target, scope), c.accepted) << c.target;
}

TEST(BundleConfig, RefusesAThemeTheWindowCannotTake) {
  // The program's own configuration, with its window's theme set.
  auto bundle = [](const char* theme) {
    nlohmann::json b = nlohmann::json::parse(std::ifstream(LUNVAR_BUNDLE_JSON));
    b["app"]["windows"][0]["theme"] = theme;
    return b;
  };
  for (const char* ok : {"light", "dark"}) {
    const std::string body = ctxgen::app_config_body(bundle(ok));
    const auto at = body.find("w.theme = ");
    ASSERT_NE(at, std::string::npos) << ok;
    EXPECT_NE(body.substr(at, body.find(';', at) - at).find(ok), std::string::npos) << ok;
  }
  for (const char* bad : {"Dark", "system", ""})
    EXPECT_THROW(ctxgen::app_config_body(bundle(bad)), std::runtime_error) << bad;
}
