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
    app = std::move(builder).build(shell::Context{});
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // The reply as the page receives it.
  std::string call(const std::string& name, Json args) {
    auto sink = std::make_shared<FakeReplySink>();
    shell::Call c;
    c.name = name;
    c.args = std::move(args);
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
  struct Case {
    std::string cmd, path, reply;
  } cases[] = {
      {"read_local_file", missing, R"j({"err":"Failed to read file: No such file or directory (os error 2)"})j"},
      {"read_local_file", (dir / "folder").string(), R"j({"err":"Failed to read file: Is a directory (os error 21)"})j"},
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
