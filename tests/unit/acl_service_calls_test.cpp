// Calls routed through the app with the built-in permission set: refusals, the
// file-system scope as the service applies it, and a SQL round trip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "acl_grants.h"
#include "shell/acl/gate.h"
#include "shell/core/app.h"
#include "shell/services/fs/base64.h"
#include "shell/services/services.h"

namespace stdfs = std::filesystem;
using shell::Json;
using shell::Reply;

namespace {

struct PromiseSink : shell::ReplySink {
  std::promise<Reply> promise;
  void deliver(Reply r) override { promise.set_value(std::move(r)); }
};

const std::string kOpenScope = "^(/.+|https://([a-z0-9-]+\\.)?lunvar\\.app(/.*)?)$";

class ServiceCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = stdfs::temp_directory_path() / ("acl-calls-" + std::to_string(::getpid()));
    stdfs::remove_all(root_);
    stdfs::create_directories(root_);
    ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    shell::Context ctx;
    ctx.config.identifier = "com.example.calls";
    ctx.app_scheme = "lunvar";
    ctx.permissions = shell::acl::make_permission_check(lunvar::acl::grant_table());
    ctx.config.plugins = {{"shell", {{"open", kOpenScope}}}};
    shell::Builder builder;
    builder.service(shell::services::fs_service())
        .service(shell::services::sql_service())
        .service(shell::services::shell_service());
    app_ = std::move(builder).build(std::move(ctx)).release();
    for (const auto& s : app_->services())
      if (s.on_setup) s.on_setup(*app_);
  }
  static void TearDownTestSuite() {
    delete app_;
    stdfs::remove_all(root_);
  }

  static Reply call(const std::string& name, Json args = Json::object(), std::string origin = "lunvar://localhost",
                    std::string window = "main") {
    auto sink = std::make_shared<PromiseSink>();
    auto reply = sink->promise.get_future();
    shell::Call c;
    c.name = name;
    c.args = std::move(args);
    c.window = std::move(window);
    c.origin = std::move(origin);
    c.responder = shell::Responder(sink);
    app_->handle(std::move(c));
    return reply.get();
  }
  static std::string at(const std::string& rel) { return (root_ / rel).string(); }

  static inline stdfs::path root_;
  static inline shell::App* app_ = nullptr;
};

TEST_F(ServiceCalls, RefusedOperationsCallersAndOrigins) {
  struct Case {
    std::string name;
    std::string origin;
    std::string window;
  };
  const Case cases[] = {
      {"plugin:process|exit", "lunvar://localhost", "main"},
      {"plugin:fs|size", "lunvar://localhost", "main"},
      {"plugin:window-state|save_window_state", "lunvar://localhost", "main"},
      {"plugin:fs|exists", "https://example.com", "main"},
      {"plugin:fs|exists", "lunvar://localhost.example.com", "main"},
      {"plugin:fs|exists", "lunvar://localhost", "settings"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, {{"path", "/tmp"}}, c.origin, c.window);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.value, "Command " + c.name + " not allowed by ACL") << c.origin << " " << c.window;
  }
  auto r = call("plugin:fs|exists", {{"path", root_.string()}});
  EXPECT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, true);
}

TEST_F(ServiceCalls, FileSystemScope) {
  stdfs::create_directories(root_ / ".hidden");
  stdfs::create_directories(root_ / "visible");
  stdfs::create_symlink(root_ / ".hidden", root_ / "door");
  const std::string data = shell::services::base64_encode("%PDF-1.7");
  const std::string app_config = at(".config/com.example.calls");
  stdfs::create_directories(app_config + "/sub");
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {at("visible/A-101.pdf"), true},
      {app_config + "/settings.json", true},         // a child of the app's config folder
      {app_config + "/sub/deeper.json", false},      // a grandchild under the hidden ".config"
      {at(".hidden/A-101.pdf"), false},               // a file in a hidden folder
      {at("visible/.A-101.pdf"), false},              // a hidden file
      {at("door/A-101.pdf"), false},                  // a link into a hidden folder
      {at("visible/../.hidden/x.pdf"), false},
  };
  for (const auto& c : cases) {
    auto r = call("plugin:fs|write_file", {{"path", c.path}, {"data", data}});
    EXPECT_EQ(r.ok, c.allowed) << c.path << ": " << r.value;
    if (!c.allowed) {
      EXPECT_EQ(r.value, "forbidden path: " + c.path);
    }
  }
  EXPECT_FALSE(stdfs::exists(root_ / ".hidden/A-101.pdf"));
  auto read = call("plugin:fs|read_file", {{"path", at("visible/A-101.pdf")}});
  EXPECT_EQ(read.value, data);
  auto st = call("plugin:fs|stat", {{"path", at("visible/A-101.pdf")}});
  EXPECT_EQ(st.value["size"], 8);
  EXPECT_EQ(st.value["isFile"], true);
  auto bad = call("plugin:fs|write_file", {{"path", at("visible/x.pdf")}, {"data", "not base64!"}});
  EXPECT_FALSE(bad.ok);
}

// "docs/link/../x" reads as "docs/x", but the kernel takes ".." from where the link leads:
// into the hidden folder. Every operation is checked on the path it really uses.
TEST_F(ServiceCalls, ALinkFollowedByParentStepsStaysInScope) {
  stdfs::create_directories(root_ / "bypass/.secret/sub");
  stdfs::create_directories(root_ / "bypass/docs");
  std::ofstream(root_ / "bypass/.secret/x") << "secret";
  std::ofstream(root_ / "bypass/docs/x") << "plain";
  stdfs::create_symlink(root_ / "bypass/.secret/sub", root_ / "bypass/docs/link");
  stdfs::create_symlink(root_ / "bypass/.secret/new", root_ / "bypass/docs/dangling");
  const std::string through = at("bypass/docs/link/../x");
  const std::string data = shell::services::base64_encode("written");
  struct Case {
    std::string op;
    Json args;
    std::string refused;  // the path the refusal names
  };
  const Case cases[] = {
      {"read_file", {{"path", through}}, through},
      {"exists", {{"path", through}}, through},
      {"stat", {{"path", through}}, through},
      {"write_file", {{"path", through}, {"data", data}}, through},
      {"write_file", {{"path", at("bypass/docs/link/../new.pdf")}, {"data", data}}, at("bypass/docs/link/../new.pdf")},
      {"write_file", {{"path", at("bypass/docs/dangling")}, {"data", data}}, at("bypass/docs/dangling")},
      {"mkdir", {{"path", at("bypass/docs/link/../made")}}, at("bypass/docs/link/../made")},
      {"mkdir", {{"path", at("bypass/docs/link/../made/deep")}, {"options", {{"recursive", true}}}},
       at("bypass/docs/link/../made/deep")},
      {"rename", {{"oldPath", through}, {"newPath", at("bypass/docs/taken")}}, through},
      {"rename", {{"oldPath", at("bypass/docs/x")}, {"newPath", at("bypass/docs/link/../moved")}},
       at("bypass/docs/link/../moved")},
  };
  for (const auto& c : cases) {
    auto r = call("plugin:fs|" + c.op, c.args);
    EXPECT_FALSE(r.ok) << c.op << " " << c.args.dump();
    EXPECT_EQ(r.value, "forbidden path: " + c.refused) << c.op;
  }
  std::ifstream secret(root_ / "bypass/.secret/x");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
  for (const char* made : {"new.pdf", "made", "moved", "new"})
    EXPECT_FALSE(stdfs::exists(root_ / "bypass/.secret" / made)) << made;
  EXPECT_TRUE(stdfs::exists(root_ / "bypass/docs/x"));

  // Where the text and the kernel agree, the path still works: ".." after a real folder,
  // and a link whose target is in scope.
  stdfs::create_symlink(root_ / "bypass/docs", root_ / "bypass/open");
  auto r = call("plugin:fs|read_file", {{"path", at("bypass/docs/../docs/x")}});
  EXPECT_EQ(r.value, shell::services::base64_encode("plain")) << r.value;
  r = call("plugin:fs|write_file", {{"path", at("bypass/open/y")}, {"data", data}});
  EXPECT_TRUE(r.ok) << r.value;
  EXPECT_TRUE(stdfs::exists(root_ / "bypass/docs/y"));
  r = call("plugin:fs|rename", {{"oldPath", at("bypass/open")}, {"newPath", at("bypass/open2")}});
  EXPECT_TRUE(r.ok) << r.value;
  EXPECT_TRUE(stdfs::is_symlink(root_ / "bypass/open2"));  // the link itself moved
}

// A folder the scope allows is swapped, again and again, with a link to a hidden folder
// (renameat2 RENAME_EXCHANGE). Whichever way each check falls, no operation may create
// anything in the hidden folder or report on what it holds.
TEST_F(ServiceCalls, SwappingAFolderForALinkNeverReachesTheHiddenFolder) {
  const stdfs::path race = root_ / "race";
  stdfs::create_directories(race / ".hidden/sub");
  stdfs::create_directories(race / "dir");
  stdfs::create_directories(race / "plain");
  std::ofstream(race / ".hidden/secret") << "secret";
  stdfs::create_symlink(race / ".hidden", race / "swap");
  const std::string dir = (race / "dir").string(), swap = (race / "swap").string();
  auto exchange = [&] {
    return ::syscall(SYS_renameat2, AT_FDCWD, dir.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!exchange() || !exchange()) GTEST_SKIP() << "no RENAME_EXCHANGE here: " << std::strerror(errno);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) exchange();
  });
  const std::string data = shell::services::base64_encode("x");
  constexpr int kTries = 1500;
  std::map<std::string, int> hits, answered;
  for (int i = 0; i < kTries; ++i) {
    const std::string n = std::to_string(i);
    std::ofstream(race / "plain" / ("r" + n)) << "r";
    const std::pair<std::string, Json> calls[] = {
        {"write_file", {{"path", dir + "/w" + n}, {"data", data}}},
        {"mkdir", {{"path", dir + "/m" + n}}},
        {"mkdir", {{"path", dir + "/p" + n + "/deep"}, {"options", {{"recursive", true}}}}},
        {"rename", {{"oldPath", (race / "plain" / ("r" + n)).string()}, {"newPath", dir + "/r" + n}}},
        {"exists", {{"path", dir + "/secret"}}},
        {"stat", {{"path", dir + "/secret"}}},
        {"read_dir", {{"path", dir}}},
        {"read_dir", {{"path", dir + "/sub"}}},
    };
    for (const auto& [op, args] : calls) {
      auto r = call("plugin:fs|" + op, args);
      answered[op] += r.ok;
      // Reports on the hidden folder: its file seen, or its sub-folder listed.
      const bool reported = (op == "exists" && r.value == true) || (op == "stat" && r.ok) ||
                            (op == "read_dir" && r.ok && r.value.dump().find("secret") != std::string::npos) ||
                            (op == "read_dir" && r.ok && args["path"].get<std::string>().ends_with("/sub"));
      hits[op] += reported;
    }
  }
  stop = true;
  swapper.join();
  // Nothing written, made or moved into the hidden folder, not even a temporary file.
  const std::map<char, std::string> made_by = {{'w', "write_file"}, {'m', "mkdir"}, {'p', "mkdir"}, {'r', "rename"}};
  for (const auto& e : stdfs::directory_iterator(race / ".hidden")) {
    std::string name = e.path().filename();
    if (name == "secret" || name == "sub") continue;
    hits[made_by.at(name[name[0] == '.' ? 1 : 0])]++;
  }
  for (const auto& [op, n] : hits) EXPECT_EQ(n, 0) << op << " reached the hidden folder";
  // The race was run: the operations that act on the allowed folder succeeded some of the time.
  for (const char* op : {"write_file", "mkdir", "rename", "read_dir"}) EXPECT_GT(answered[op], 0) << op;
}

// Overlong targets get an answer on the calling thread instead of ending the process.
TEST_F(ServiceCalls, OverlongOpenTargetsAreRefusedCleanly) {
  auto outside = call("plugin:shell|open", {{"path", "https://elsewhere.example/" + std::string(1 << 20, 'a')}});
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ(outside.value, "Scoped command argument at position 0 was found, but failed regex validation " + kOpenScope);
  // Within the scope, a megabyte is more than any program may be given as an argument.
  auto inside = call("plugin:shell|open", {{"path", "/" + std::string(1 << 20, 'a')}});
  EXPECT_FALSE(inside.ok) << inside.value;
}

TEST_F(ServiceCalls, RenameThroughTheServiceRefusesToReplace) {
  stdfs::create_directories(root_ / "renames");
  std::ofstream(root_ / "renames/one.pdf") << "1";
  std::ofstream(root_ / "renames/two.pdf") << "2";
  auto r = call("plugin:fs|rename", {{"oldPath", at("renames/one.pdf")}, {"newPath", at("renames/two.pdf")}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.value.get<std::string>().find("File exists (os error 17)"), std::string::npos) << r.value;
  r = call("plugin:fs|rename", {{"oldPath", at("renames/one.pdf")}, {"newPath", at("renames/three.pdf")}});
  EXPECT_TRUE(r.ok) << r.value;
  r = call("plugin:fs|mkdir", {{"path", at("renames/out/deep")}, {"options", {{"recursive", true}}}});
  EXPECT_TRUE(r.ok) << r.value;
  EXPECT_TRUE(stdfs::is_directory(root_ / "renames/out/deep"));
}

TEST_F(ServiceCalls, SqlRoundTrip) {
  auto loaded = call("plugin:sql|load", {{"db", "sqlite:lunvar.db"}});
  ASSERT_TRUE(loaded.ok) << loaded.value;
  EXPECT_TRUE(stdfs::exists(root_ / ".config/com.example.calls/lunvar.db"));
  const std::string db = "sqlite:lunvar.db";
  EXPECT_TRUE(call("plugin:sql|execute", {{"db", db}, {"query", "CREATE TABLE t (k TEXT, v)"}, {"values", Json::array()}}).ok);
  auto ins = call("plugin:sql|execute", {{"db", db}, {"query", "INSERT INTO t VALUES ($1, $2)"}, {"values", {"a", 1.5}}});
  EXPECT_EQ(ins.value, (Json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  auto rows = call("plugin:sql|select", {{"db", db}, {"query", "SELECT * FROM t"}, {"values", Json::array()}});
  EXPECT_EQ(rows.value, Json::parse(R"([{"k": "a", "v": 1.5}])"));
  auto missing = call("plugin:sql|execute", {{"db", db}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(call("plugin:sql|close", {{"db", db}}).value, true);
}

}  // namespace
