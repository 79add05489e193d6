// The host's local-file and open commands, called the way the bridge calls them.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "host/command_handler.h"
#include "host/local_file_commands.h"
#include "acl_grants.h"
#include "shell/acl/gate.h"
#include "shell/core/app.h"
#include "tests/unit/fake_opener.h"
#include "tests/unit/fake_reply_sink.h"

namespace fs = std::filesystem;
using shell::Json;

namespace {

class HostCommands : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("host-commands-" + std::to_string(::getpid()));
  std::unique_ptr<shell::App> app;

  void SetUp() override {
    fs::create_directories(dir);
    shell::Builder builder;
    builder.command_handler(host::host_commands().handler());
    shell::Context ctx;
    ctx.app_scheme = "lunvar";
    ctx.permissions = shell::acl::make_permission_check(lunvar::acl::grant_table());
    app = std::move(builder).build(std::move(ctx));
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // The reply as the page receives it.
  std::string call(const std::string& name, Json args, std::string origin = "lunvar://localhost",
                   std::string window = "main") {
    auto sink = std::make_shared<FakeReplySink>();
    shell::Call c;
    c.name = name;
    c.args = std::move(args);
    c.origin = std::move(origin);
    c.window = std::move(window);
    c.responder = shell::Responder(sink);
    app->handle(std::move(c));
    // Replies given on the main context (a reveal's D-Bus steps) need it turning.
    for (int i = 0; i < 500 && !sink->count(); ++i) g_main_context_iteration(nullptr, FALSE), usleep(10000);
    EXPECT_TRUE(sink->wait()) << name;
    return sink->count() ? sink->first().wire_text() : "";
  }
};

TEST_F(HostCommands, ReadLocalFileAnswersTheBytes) {
  EXPECT_EQ(call("read_local_file", {{"path", write("a.pdf", "%PDF").string()}}), R"j({"ok":[37,80,68,70]})j");
  EXPECT_EQ(call("read_local_file", {{"path", write("empty", "").string()}}), R"j({"ok":[]})j");
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  EXPECT_EQ(call("read_local_file", {{"path", (dir / "link.pdf").string()}}), R"j({"ok":[37,80,68,70]})j");
}

// The host commands are outside the grants but not outside the per-call check: a call
// that reaches the app from a foreign page or another window runs nothing.
TEST_F(HostCommands, OnlyTheAppsOwnPageInItsWindowRunsThem) {
  const std::string file = write("a.pdf", "%PDF").string();
  struct Case {
    std::string origin, window;
  } cases[] = {
      {"https://example.com", "main"},
      {"lunvar://localhost.example.com", "main"},
      {"", "main"},
      {"lunvar://localhost", "settings"},
  };
  for (const auto& c : cases)
    for (const char* cmd : {"read_local_file", "file_size", "open_path_external", "reveal_in_file_manager", "upload_file"})
      EXPECT_EQ(call(cmd, {{"path", file}, {"url", "http://127.0.0.1:9/"}, {"contentType", "x"}}, c.origin, c.window),
                std::string(R"j({"err":"Command )j") + cmd + R"j( not allowed by ACL"})j")
          << cmd << " from " << c.origin << " in " << c.window;
  EXPECT_EQ(call("read_local_file", {{"path", file}}), R"j({"ok":[37,80,68,70]})j");
}

TEST_F(HostCommands, EveryByteValueSurvivesTheEncoding) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string wire = call("read_local_file", {{"path", write("all", all + all).string()}});
  Json decoded = Json::parse(wire)["ok"];
  ASSERT_EQ(decoded.size(), 512u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(decoded[i], i % 256);
}

TEST_F(HostCommands, ReadAndStatFailuresCarryTheSystemError) {
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "gone", dir / "dangling");
  std::string missing = (dir / "missing.pdf").string();
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string cmd, path, reply;
  } cases[] = {
      {"read_local_file", missing, R"j({"err":"Failed to read file: No such file or directory (os error 2)"})j"},
      {"read_local_file", (dir / "folder").string(), R"j({"err":"Failed to read file: Is a directory (os error 21)"})j"},
      // A device that never ends and a pipe nobody writes to answer at once.
      {"read_local_file", "/dev/zero", R"j({"err":"Failed to read file: not a regular file"})j"},
      {"read_local_file", (dir / "pipe").string(), R"j({"err":"Failed to read file: not a regular file"})j"},
      {"file_size", missing, R"j({"err":"Failed to stat )j" + missing + R"j(: No such file or directory (os error 2)"})j"},
      {"file_size", (dir / "dangling").string(),
       R"j({"err":"Failed to stat )j" + (dir / "dangling").string() + R"j(: No such file or directory (os error 2)"})j"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.cmd, {{"path", c.path}}), c.reply) << c.cmd << " " << c.path;
}

TEST_F(HostCommands, FileSizeFollowsLinksAndAnswersForFolders) {
  write("ten", "0123456789");
  fs::create_symlink(dir / "ten", dir / "ten-link");
  fs::create_directories(dir / "folder");
  struct stat st {};
  ::stat((dir / "folder").c_str(), &st);
  EXPECT_EQ(call("file_size", {{"path", (dir / "ten").string()}}), R"j({"ok":10})j");
  EXPECT_EQ(call("file_size", {{"path", (dir / "ten-link").string()}}), R"j({"ok":10})j");
  EXPECT_EQ(call("file_size", {{"path", (dir / "folder").string()}}), R"j({"ok":)j" + std::to_string(st.st_size) + "}");
}

class OpenCommands : public HostCommands {
 protected:
  std::optional<FakeOpener> opener;

  void SetUp() override {
    HostCommands::SetUp();
    opener.emplace(dir);
    // No session bus: reveal falls back to opening the parent folder.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  void TearDown() override {
    opener.reset();
    HostCommands::TearDown();
  }

  std::string recorded() { return opener->recorded(); }
};

TEST_F(OpenCommands, OpenPassesThePathAsOneUnchangedArgument) {
  std::string tricky = "/no such/dir/$(touch pwned); 'x'.pdf";
  EXPECT_EQ(call("open_path_external", {{"path", tricky}}), R"j({"ok":null})j");
  EXPECT_EQ(recorded(), tricky + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(OpenCommands, RevealWithoutAFileManagerOpensTheParentFolder) {
  EXPECT_EQ(call("reveal_in_file_manager", {{"path", "/drawings/sheet 1.pdf"}}), R"j({"ok":null})j");
  EXPECT_EQ(recorded(), "/drawings\n");
}

TEST_F(OpenCommands, MissingPathNeverStartsTheTool) {
  for (const char* cmd : {"open_path_external", "reveal_in_file_manager"}) {
    std::string reply = call(cmd, Json::object());
    EXPECT_EQ(reply, std::string(R"j({"err":"invalid args `path` for command `)j") + cmd + "`: command " + cmd +
                         " missing required key path\"}");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(opener->record()));
}

TEST_F(OpenCommands, ToolThatCannotStartIsReported) {
  setenv("PATH", (dir / "empty").c_str(), 1);
  EXPECT_EQ(call("open_path_external", {{"path", "/x"}}),
            R"j({"err":"open failed: No such file or directory (os error 2)"})j");
  EXPECT_EQ(call("reveal_in_file_manager", {{"path", "/x/y"}}),
            R"j({"err":"reveal failed: No such file or directory (os error 2)"})j");
}

}  // namespace
