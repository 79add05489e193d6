// The updater end to end against a release host on loopback HTTPS: manifest, download,
// verification and install into a temporary target.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <random>

#include "shell/net/http_client.h"
#include "shell/services/updater/update_error.h"
#include "shell/services/updater/updater.h"
#include "tests/integration/upload_server.h"
#include "tests/unit/updater_signing.h"

namespace {

using namespace shell::services::updater;
using nlohmann::json;
using updater_test::read_file;
using updater_test::write_file;

const std::string kOldExe = "#!/bin/sh\necho old build\n";

class UpdaterRelease : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer = new updater_test::Signer();
    other = new updater_test::Signer();
    host = new upload_test::LoopbackStore(NODE_EXECUTABLE, RELEASE_HOST_SCRIPT);
  }
  static void TearDownTestSuite() {
    delete host;
    delete signer;
    delete other;
  }

  void SetUp() override {
    target = target_dir / "lunvar";
    write_file(target, kOldExe);
    ::chmod(target.c_str(), 0700);
  }

  static std::string url(const std::string& path) { return host->url(path, "localhost"); }

  // A release archive made by tar, holding `files` (name -> bytes), saved on the host.
  static std::string publish_archive(const std::string& name, const std::map<std::string, std::string>& files) {
    updater_test::TempDir pack;
    std::string names;
    for (const auto& [file, bytes] : files) {
      write_file(pack / file, bytes);
      names += " '" + file + "'";
    }
    updater_test::run("tar -czf '" + host->dir() + "/" + name + "' -C '" + pack.path() + "'" + names);
    return read_file(host->dir() + "/" + name);
  }

  static json manifest(const std::string& version, const std::string& archive_url, const std::string& signature) {
    return {{"version", version},
            {"date", "2026-12-18T09:00:00Z"},
            {"notes", "Release " + version},
            {"platforms", {{"linux-x86_64", {{"url", archive_url}, {"signature", signature}}}}}};
  }

  static void publish(const std::string& name, const std::string& text) { write_file(host->dir() + "/" + name, text); }

  std::unique_ptr<Updater> updater(const std::string& endpoint_path = "/files/latest.json",
                                   std::uint64_t max_archive = 256ull << 20,
                                   std::optional<FetchLimits> limits = std::nullopt) const {
    UpdaterOptions o;
    if (limits) o.manifest_limits = o.archive_limits = *limits;
    o.endpoints = {url(endpoint_path)};
    o.public_key = signer->public_key();
    o.current_version = "0.6.1";
    o.target = target;
    o.ca_file = host->cert_file();
    o.max_archive_bytes = max_archive;
    return std::make_unique<Updater>(o);
  }

  static std::vector<std::string> requests() {
    shell::net::HttpClient client({host->cert_file()});
    shell::net::HttpRequest req;
    req.url = url("/__requests");
    return json::parse(client.send(req).response->body).get<std::vector<std::string>>();
  }

  static std::string error_of(const std::function<void()>& fn) {
    try {
      fn();
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }

  // The target is exactly the old build and nothing else was put beside it.
  void expect_untouched() const {
    EXPECT_TRUE(read_file(target) == kOldExe) << "the target was changed";
    struct stat st{};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target_dir.path()), {}), 1);
  }

  static updater_test::Signer* signer;
  static updater_test::Signer* other;
  static upload_test::LoopbackStore* host;
  updater_test::TempDir target_dir;
  std::string target;
};
updater_test::Signer* UpdaterRelease::signer = nullptr;
updater_test::Signer* UpdaterRelease::other = nullptr;
upload_test::LoopbackStore* UpdaterRelease::host = nullptr;

TEST_F(UpdaterRelease, AGoodReleaseInstallsWithMode0755) {
  const std::string exe = "\x7f" "ELF build 0.7.0 " + std::string(300000, 'n');
  const std::string archive = publish_archive("good.tar.gz", {{"lunvar", exe}});
  publish("latest.json", manifest("0.7.0", url("/files/good.tar.gz"), signer->sign_release(archive, "0.7.0")).dump());

  auto u = updater();
  auto offer = u->check();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.7.0");
  EXPECT_EQ(offer->current_version, "0.6.1");
  EXPECT_EQ(offer->date, "2026-12-18T09:00:00Z");
  EXPECT_EQ(offer->notes, "Release 0.7.0");

  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  u->download(offer->rid, [&](std::uint64_t chunk, std::optional<std::uint64_t> length) {
    received += chunk;
    if (length) total = length;
  });
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(total, archive.size());
  EXPECT_EQ(u->staged_rid(), offer->rid);

  u->install(offer->rid);
  EXPECT_EQ(read_file(target), exe);
  struct stat st{};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(UpdaterRelease, CheckAnswersNullOrFailsOnBadManifests) {
  const std::string archive = publish_archive("check.tar.gz", {{"lunvar", "x"}});
  const std::string sig = signer->sign_release(archive, "0.7.0");
  const std::string good_url = url("/files/check.tar.gz");
  auto without_platform = manifest("0.7.0", good_url, sig);
  without_platform["platforms"] = {{"darwin-aarch64", without_platform["platforms"]["linux-x86_64"]}};
  publish("m-good.json", manifest("0.7.0", good_url, sig).dump());
  publish("m-equal.json", manifest("0.6.1", good_url, sig).dump());
  publish("m-older.json", manifest("0.6.1-rc.1", good_url, sig).dump());
  publish("m-bad.json", "{\"version\": \"0.7.0\", \"platforms\": ");
  publish("m-noplatform.json", without_platform.dump());
  publish("m-http.json", manifest("0.7.0", "http://localhost/files/check.tar.gz", sig).dump());

  struct Case {
    const char* name;
    std::string endpoint;
    const char* error;  // "" when the check answers; see `offered`
    bool offered;
  };
  const Case cases[] = {
      {"newer release", "/files/m-good.json", "", true},
      {"newer release behind an https redirect", "/to-https/m-good.json", "", true},
      {"equal version", "/files/m-equal.json", "", false},
      {"older version", "/files/m-older.json", "", false},
      {"404", "/status/404", "the server answered 404", false},
      {"500", "/status/500", "the server answered 500", false},
      {"bad JSON", "/files/m-bad.json", "not valid JSON", false},
      {"no platform entry", "/files/m-noplatform.json", "offers no build for linux-x86_64", false},
      {"http archive url", "/files/m-http.json", "not an https address", false},
      {"redirect to http", "/to-http/m-good.json", "redirect to an address that is not https was refused", false},
      {"truncated manifest", "/truncated/m-good.json", "bytes remaining", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = updater(c.endpoint);
    std::optional<UpdateOffer> offer;
    const std::string got = error_of([&] { offer = u->check(); });
    if (*c.error) {
      EXPECT_NE(got.find(c.error), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, "");
      EXPECT_EQ(offer.has_value(), c.offered);
    }
  }

  UpdaterOptions plain;
  plain.endpoints = {"http://localhost:1/latest.json"};
  plain.current_version = "0.6.1";
  EXPECT_NE(error_of([&] { Updater(plain).check(); }).find("not an https address"), std::string::npos);
}

// A development or test build's release host has the certificate its web view trusts,
// beside the system's: the manifest and the archive are fetched with it, and not without.
TEST_F(UpdaterRelease, TrustsTheExtraCertificateBesideTheSystemsOnly) {
  const std::string exe = "\x7f" "ELF build 0.7.0 " + std::string(1000, 'e');
  const std::string archive = publish_archive("extra.tar.gz", {{"lunvar", exe}});
  publish("m-extra.json", manifest("0.7.0", url("/files/extra.tar.gz"), signer->sign_release(archive, "0.7.0")).dump());
  UpdaterOptions o;
  o.endpoints = {url("/files/m-extra.json")};
  o.public_key = signer->public_key();
  o.current_version = "0.6.1";
  o.target = target;

  EXPECT_NE(error_of([&] { Updater(o).check(); }).find("could not fetch"), std::string::npos);
  o.extra_certificate = read_file(host->cert_file());
  Updater u(o);
  auto offer = u.check();
  ASSERT_TRUE(offer);
  u.download(offer->rid);
  u.install(offer->rid);
  EXPECT_EQ(read_file(target), exe);
}

TEST_F(UpdaterRelease, AFailedDownloadStagesNothingAndLeavesTheTarget) {
  const std::string exe = "\x7f" "ELF build 0.7.0 " + std::string(200000, 'f');
  const std::string archive = publish_archive("fail.tar.gz", {{"lunvar", exe}});
  publish_archive("tampered.tar.gz", {{"lunvar", exe + "!"}});
  const std::string sig = signer->sign_release(archive, "0.7.0");

  struct Case {
    const char* name;
    std::string archive_url;
    std::string signature;
    std::uint64_t cap;
    const char* error;
  };
  const Case cases[] = {
      {"truncated body", url("/truncated/fail.tar.gz"), sig, 256ull << 20, "bytes remaining"},
      {"404", url("/status/404"), sig, 256ull << 20, "the server answered 404"},
      {"bytes other than signed", url("/files/tampered.tar.gz"), sig, 256ull << 20, "does not match"},
      {"signed by another key", url("/files/fail.tar.gz"), other->sign_release(archive, "0.7.0"), 256ull << 20, "made with key"},
      {"redirect to http", url("/to-http/fail.tar.gz"), sig, 256ull << 20, "not https was refused"},
      {"an older signed release offered as newer", url("/files/fail.tar.gz"), signer->sign_release(archive, "0.6.0"),
       256ull << 20, "is for version 0.6.0, not for the offered 0.7.0"},
      {"a signature naming no version", url("/files/fail.tar.gz"), signer->sign(archive), 256ull << 20,
       "does not name its version"},
      {"larger than the cap", url("/files/fail.tar.gz"), sig, 64, "exceeds 64 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("latest.json", manifest("0.7.0", c.archive_url, c.signature).dump());
    auto u = updater("/files/latest.json", c.cap);
    auto offer = u->check();
    ASSERT_TRUE(offer);
    const std::string got = error_of([&] { u->download(offer->rid); });
    EXPECT_NE(got.find(c.error), std::string::npos) << got;
    EXPECT_FALSE(u->staged_rid());
    EXPECT_EQ(u->staged_bytes(), 0u);
    EXPECT_NE(error_of([&] { u->install(offer->rid); }).find("has not been downloaded"), std::string::npos);
    expect_untouched();
  }
}

TEST_F(UpdaterRelease, ASignedArchiveWithAnythingButTheExecutableIsNotInstalled) {
  updater_test::TempDir pack;
  std::filesystem::create_symlink("/bin/sh", pack / "lunvar");
  updater_test::run("tar -czf '" + host->dir() + "/link.tar.gz' -C '" + pack.path() + "' lunvar");
  const std::string link_archive = read_file(host->dir() + "/link.tar.gz");
  const std::string extra_archive = publish_archive("extra.tar.gz", {{"lunvar", "new"}, {"README", "hi"}});

  for (const auto& [name, archive, error] :
       {std::tuple{"link", link_archive, "link, which is refused"},
        std::tuple{"extra member", extra_archive, "unexpected member: README"}}) {
    SCOPED_TRACE(name);
    publish("latest.json",
            manifest("0.7.0", url(std::string("/files/") + (archive == link_archive ? "link" : "extra") + ".tar.gz"),
                     signer->sign_release(archive, "0.7.0"))
                .dump());
    auto u = updater();
    auto offer = u->check();
    ASSERT_TRUE(offer);
    u->download(offer->rid);
    const std::string got = error_of([&] { u->install(offer->rid); });
    EXPECT_NE(got.find(error), std::string::npos) << got;
    expect_untouched();
  }
}

TEST_F(UpdaterRelease, KeepsOneVerifiedDownloadAndReusesAnIdenticalOne) {
  const std::string a = publish_archive("a.tar.gz", {{"lunvar", "build a " + std::string(50000, 'a')}});
  const std::string b = publish_archive("b.tar.gz", {{"lunvar", "build b " + std::string(90000, 'b')}});
  const std::string sig_a = signer->sign_release(a, "0.7.0"), sig_b = signer->sign_release(b, "0.7.1");
  auto u = updater();

  publish("latest.json", manifest("0.7.0", url("/files/a.tar.gz"), sig_a).dump());
  auto first = u->check();
  u->download(first->rid);
  EXPECT_EQ(u->staged_bytes(), a.size());

  // A failed download keeps what was staged.
  publish("latest.json", manifest("0.7.1", url("/files/a.tar.gz"), sig_b).dump());
  auto broken = u->check();
  EXPECT_THROW(u->download(broken->rid), UpdateError);
  EXPECT_EQ(u->staged_rid(), first->rid);

  // A newer release replaces the staged bytes rather than adding to them.
  publish("latest.json", manifest("0.7.1", url("/files/b.tar.gz"), sig_b).dump());
  auto second = u->check();
  u->download(second->rid);
  EXPECT_EQ(u->staged_rid(), second->rid);
  EXPECT_EQ(u->staged_bytes(), b.size());
  EXPECT_NE(error_of([&] { u->install(first->rid); }).find("has not been downloaded"), std::string::npos);

  // The hourly check offers the same release again: its verified bytes are reused.
  auto before = requests().size();
  auto third = u->check();
  u->download(third->rid);
  auto after = requests();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), "/files/latest.json");
  EXPECT_EQ(u->staged_rid(), third->rid);
  EXPECT_EQ(u->staged_bytes(), b.size());
  u->install(third->rid);
  EXPECT_EQ(read_file(target).substr(0, 7), "build b");
}

TEST_F(UpdaterRelease, AStalledDownloadEndsOnStopOrAfterTheStallLimit) {
  // Incompressible, so the first kilobyte the host sends is far from the whole archive.
  std::string noise(100000, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string archive = publish_archive("stall.tar.gz", {{"lunvar", noise}});
  ASSERT_GT(archive.size(), 50000u);
  publish("latest.json", manifest("0.7.0", url("/stall/stall.tar.gz"), signer->sign_release(archive, "0.7.0")).dump());
  using namespace std::chrono;

  auto stopped = updater();
  auto offer = stopped->check();
  auto pending = std::async(std::launch::async, [&] { return error_of([&] { stopped->download(offer->rid); }); });
  EXPECT_EQ(pending.wait_for(milliseconds(300)), std::future_status::timeout);
  const auto asked = steady_clock::now();
  stopped->stop();
  ASSERT_EQ(pending.wait_for(seconds(5)), std::future_status::ready);
  EXPECT_LT(steady_clock::now() - asked, seconds(3));
  EXPECT_NE(pending.get().find("the updater has stopped"), std::string::npos);
  EXPECT_NE(error_of([&] { stopped->check(); }).find("the updater has stopped"), std::string::npos);

  // The stall limit counts from the last byte; this host sends none after its headers.
  publish("latest.json", manifest("0.7.0", url("/silent/stall.tar.gz"), signer->sign_release(archive, "0.7.0")).dump());
  auto slow = updater("/files/latest.json", 256ull << 20, FetchLimits{std::chrono::seconds(60), 1, std::chrono::seconds(1)});
  offer = slow->check();
  const auto began = steady_clock::now();
  const std::string got = error_of([&] { slow->download(offer->rid); });
  EXPECT_NE(got.find("too slow"), std::string::npos) << got;
  EXPECT_LT(steady_clock::now() - began, seconds(5));
  EXPECT_FALSE(slow->staged_rid());
  expect_untouched();
}

TEST_F(UpdaterRelease, ADrippingHostIsStoppedWithinEitherLimitWithItsOwnError) {
  // The host sends two bytes a second and no length: the manifest or the archive would take
  // minutes, and a larger one years.
  const std::string archive = publish_archive("drip.tar.gz", {{"lunvar", "#!/bin/sh\necho drip\n"}});
  const std::string signature = signer->sign_release(archive, "0.7.0");
  publish("drip.json", manifest("0.7.0", url("/drip/drip.tar.gz"), signature).dump());
  using std::chrono::seconds;
  const FetchLimits overall{seconds(2), 1, seconds(60)};
  const FetchLimits rate{seconds(60), 1024, seconds(2)};
  const std::string too_slow = "the host is too slow: under 1024 bytes a second for 2 seconds";
  const std::string too_long = "the transfer did not end within 2 seconds";
  struct Case {
    const char* what;
    const char* manifest_path;  // the manifest comes through the drip itself when it is the one tested
    FetchLimits limits;
    std::string error;
  };
  for (const auto& c : {Case{"manifest, overall", "/drip/drip.json", overall, too_long},
                        Case{"manifest, rate", "/drip/drip.json", rate, too_slow},
                        Case{"archive, overall", "/files/drip.json", overall, too_long},
                        Case{"archive, rate", "/files/drip.json", rate, too_slow}}) {
    SCOPED_TRACE(c.what);
    auto u = updater(c.manifest_path, 256ull << 20, c.limits);
    const bool archive_case = std::string(c.manifest_path).starts_with("/files/");
    const auto began = std::chrono::steady_clock::now();
    const std::string got = error_of([&] {
      auto offer = u->check();
      ASSERT_TRUE(offer);
      u->download(offer->rid);
    });
    EXPECT_NE(got.find(c.error), std::string::npos) << got;
    EXPECT_NE(got.find(archive_case ? "/drip/drip.tar.gz" : "/drip/drip.json"), std::string::npos) << got;
    EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(6));
    EXPECT_FALSE(u->staged_rid());
    expect_untouched();
  }

  // The program's own limits bound both fetches to minutes.
  const UpdaterOptions defaults;
  for (const FetchLimits& limits : {defaults.manifest_limits, defaults.archive_limits}) {
    EXPECT_LE(limits.overall, std::chrono::minutes(10));
    EXPECT_GE(limits.min_bytes_per_second, 1024u);
    EXPECT_LE(limits.min_rate_window, seconds(30));
  }
}

}  // namespace
