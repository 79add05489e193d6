#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/services/updater/manifest.h"
#include "shell/services/updater/update_error.h"
#include "tests/unit/updater_signing.h"

namespace {

using namespace shell::services::updater;
using nlohmann::json;

// A signature file of the right shape; the manifest check does not verify it.
std::string shaped_signature() {
  return updater_test::from_lines({"untrusted comment: signature", updater_test::base64("ED" + std::string(72, '\1')),
                                   "trusted comment: release", updater_test::base64(std::string(64, '\2'))});
}

json good_manifest() {
  return {{"version", "0.7.0"},
          {"date", "2026-12-01T10:00:00Z"},
          {"notes", "Faster previews"},
          {"platforms",
           {{"linux-x86_64", {{"url", "https://releases.example.com/lunvar-0.7.0.tar.gz"}, {"signature", shaped_signature()}}},
            {"darwin-aarch64", {{"url", "http://elsewhere/x"}, {"signature", "x"}}}}}};
}

TEST(UpdaterManifest, ReadsTheLinuxEntry) {
  Release r = parse_manifest(good_manifest().dump(), "linux-x86_64");
  EXPECT_EQ(r.version, "0.7.0");
  EXPECT_EQ(r.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.notes, "Faster previews");
  EXPECT_EQ(r.url, "https://releases.example.com/lunvar-0.7.0.tar.gz");

  json bare = good_manifest();
  bare.erase("date");
  bare["notes"] = nullptr;
  Release b = parse_manifest(bare.dump(), "linux-x86_64");
  EXPECT_FALSE(b.date);
  EXPECT_FALSE(b.notes);
}

TEST(UpdaterManifest, RefusesBrokenManifests) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    const char* error;
  };
  auto edited = [](std::function<void(json&)> edit) {
    return [edit] {
      json m = good_manifest();
      edit(m);
      return m.dump();
    };
  };
  const Case cases[] = {
      {"not JSON", [] { return std::string("{\"version\": \"0.7.0\","); }, "not valid JSON"},
      {"empty body", [] { return std::string(); }, "not valid JSON"},
      {"an array", [] { return std::string("[]"); }, "not a JSON object"},
      {"no version", edited([](json& m) { m.erase("version"); }), "has no `version`"},
      {"version not semantic", edited([](json& m) { m["version"] = "0.7"; }), "not a semantic version"},
      {"date not text", edited([](json& m) { m["date"] = 5; }), "`date` is not a text"},
      {"no platforms", edited([](json& m) { m.erase("platforms"); }), "has no `platforms`"},
      {"no linux entry", edited([](json& m) { m["platforms"].erase("linux-x86_64"); }),
       "offers no build for linux-x86_64"},
      {"no url", edited([](json& m) { m["platforms"]["linux-x86_64"].erase("url"); }), "has no `url`"},
      {"http url", edited([](json& m) { m["platforms"]["linux-x86_64"]["url"] = "http://releases.example.com/a.tar.gz"; }),
       "not an https address"},
      {"relative url", edited([](json& m) { m["platforms"]["linux-x86_64"]["url"] = "/lunvar.tar.gz"; }),
       "not an https address"},
      {"file url", edited([](json& m) { m["platforms"]["linux-x86_64"]["url"] = "file:///tmp/lunvar.tar.gz"; }),
       "not an https address"},
      {"no signature", edited([](json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }),
       "has no `signature`"},
      {"signature not base64", edited([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = "***"; }),
       "not valid base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_manifest(c.text(), "linux-x86_64");
      ADD_FAILURE() << "accepted";
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
