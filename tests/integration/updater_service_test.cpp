// The updater and process services as the page calls them, in an app on a platform
// without a toolkit: reply shapes, progress events, and a restart into a replaced file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <future>

#include "shell/core/dispatch.h"
#include "shell/services/updater/updater_service.h"
#include "tests/integration/updater_fake_app.h"
#include "tests/integration/upload_server.h"
#include "tests/unit/updater_signing.h"

namespace {

using shell::Json;
using shell::Reply;
using namespace updater_test;

// [event, payload] of each event script a window was given.
std::vector<Json> events_of(const FakeWindow& w) {
  std::vector<Json> out;
  for (const auto& s : w.scripts) {
    auto at = s.find("__emit(");
    if (at == std::string::npos) continue;
    out.push_back(Json::parse("[" + s.substr(at + 7, s.size() - at - 9) + "]"));
  }
  return out;
}

class UpdaterService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer = new Signer();
    host = new upload_test::LoopbackStore(NODE_EXECUTABLE, RELEASE_HOST_SCRIPT);
  }
  static void TearDownTestSuite() {
    delete host;
    delete signer;
  }
  static Signer* signer;
  static upload_test::LoopbackStore* host;
};
Signer* UpdaterService::signer = nullptr;
upload_test::LoopbackStore* UpdaterService::host = nullptr;

TEST_F(UpdaterService, ChecksAndDownloadsWithProgressEventsToTheCallingWindow) {
  TempDir pack;
  write_file(pack / "lunvar", "new build " + std::string(400000, 's'));
  run("tar -czf '" + host->dir() + "/svc.tar.gz' -C '" + pack.path() + "' lunvar");
  const std::string archive = read_file(host->dir() + "/svc.tar.gz");
  const Json manifest = {{"version", "0.7.0"},
                         {"notes", "Better previews"},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", host->url("/files/svc.tar.gz", "localhost")}, {"signature", signer->sign_release(archive, "0.7.0")}}}}}};
  write_file(host->dir() + "/svc.json", manifest.dump());

  shell::Builder builder;
  builder.service(shell::services::updater_service(host->cert_file()));
  auto app = std::move(builder).build(test_context(
      {{"updater", {{"endpoints", {host->url("/files/svc.json", "localhost")}}, {"pubkey", signer->public_key()}}}}));

  QueuePlatform platform;
  Reply checked, downloaded, bad_rid, unknown_install;
  auto finish = [&] { shell::dispatch([&] { app->exit(); }); };
  platform.on_start = [&] {
    call(*app, "plugin:updater|check", Json::object(), [&](Reply r) {
      checked = r;
      shell::dispatch([&] {
        if (!checked.ok) return finish();
        call(*app, "plugin:updater|download", {{"rid", checked.value["rid"]}}, [&](Reply d) {
          downloaded = d;
          shell::dispatch([&] {
            call(*app, "plugin:updater|install", {{"rid", "1"}}, [&](Reply b) {
              bad_rid = b;
              shell::dispatch([&] {
                call(*app, "plugin:updater|install", {{"rid", 999}}, [&](Reply u) {
                  unknown_install = u;
                  finish();
                });
              });
            });
          });
        });
      });
    });
  };
  ASSERT_EQ(app->run(platform), std::nullopt);

  ASSERT_TRUE(checked.ok) << checked.value;
  EXPECT_EQ(checked.value["version"], "0.7.0");
  EXPECT_EQ(checked.value["currentVersion"], "0.6.1");
  EXPECT_EQ(checked.value["notes"], "Better previews");
  EXPECT_TRUE(checked.value["date"].is_null());
  EXPECT_TRUE(checked.value["rid"].is_number_integer());

  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_TRUE(downloaded.value.is_null());
  auto events = events_of(platform.windows.front());
  ASSERT_GE(events.size(), 2u);
  std::uint64_t received = 0;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i][0], "weft://updater-progress");
    received += events[i][1]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(events.front()[1]["contentLength"], archive.size());
  EXPECT_EQ(events.back()[0], "weft://updater-finished");
  EXPECT_TRUE(events.back()[1].is_null());

  EXPECT_FALSE(bad_rid.ok);
  EXPECT_EQ(bad_rid.value, "invalid args `rid` for command `install`: expected an integer");
  EXPECT_FALSE(unknown_install.ok);
  EXPECT_EQ(unknown_install.value, "the update has not been downloaded");
}

TEST_F(UpdaterService, WithoutAPublicKeyNothingDownloads) {
  shell::Builder builder;
  builder.service(shell::services::updater_service(host->cert_file()));
  write_file(host->dir() + "/nokey.json",
             Json{{"version", "1.0.0"},
                  {"platforms",
                   {{"linux-x86_64", {{"url", host->url("/files/svc.tar.gz", "localhost")}, {"signature", signer->sign("x")}}}}}}
                 .dump());
  auto app = std::move(builder).build(
      test_context({{"updater", {{"endpoints", {host->url("/files/nokey.json", "localhost")}}, {"pubkey", ""}}}}));
  QueuePlatform platform;
  Reply downloaded;
  platform.on_start = [&] {
    call(*app, "plugin:updater|check", Json::object(), [&](Reply r) {
      shell::dispatch([&, r] {
        call(*app, "plugin:updater|download_and_install", {{"rid", r.value.value("rid", 0)}}, [&](Reply d) {
          downloaded = d;
          shell::dispatch([&] { app->exit(); });
        });
      });
    });
  };
  ASSERT_EQ(app->run(platform), std::nullopt);
  EXPECT_FALSE(downloaded.ok);
  EXPECT_EQ(downloaded.value, "no public key is configured for updates");
  for (const auto& e : events_of(platform.windows.front())) EXPECT_NE(e[0], "weft://updater-finished");
}

// The probe replaces its own file, as an install does, then asks for a restart: the new
// file must run, after the old process has closed its windows and run its exit hooks.
TEST(ProcessRestart, StartsTheFileAtTheRecordedPathAfterTheExitHooks) {
  TempDir dir;
  const std::string probe = dir / "lunvar";
  std::filesystem::copy_file(RESTART_PROBE, probe);
  ::chmod(probe.c_str(), 0755);
  FILE* out = ::popen(("'" + probe + "' 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[256];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_EQ(text, "window closing\nexit hook\nnew build with 0 arguments\n");
}

}  // namespace
