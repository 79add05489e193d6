// Revealing a file through a private session bus: a stand-in file manager that records
// ShowItems, one that takes the call and never answers, none at all, and a bus that accepts
// the connection and never speaks. Each test runs in its own process (its own bus).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/open_commands.h"
#include "tests/unit/fake_opener.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// dbus-daemon --session of this process, its address exported for the code under test.
class PrivateBus {
 public:
  // Found before the test puts its own tools first on PATH.
  explicit PrivateBus(const std::string& daemon) {
    if (daemon.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(0);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execl(daemon.c_str(), "dbus-daemon", "--session", "--nofork", "--nopidfile", ("--print-address=" + fd).c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

constexpr const char* kInterface = R"(
<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
</interface></node>)";

// A file manager on the bus, on a thread of its own; `answers` false takes each call and
// never replies.
class StandInFileManager {
 public:
  StandInFileManager(const std::string& address, bool answers) : answers_(answers) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 30s, [&] { return ready_; });
  }
  ~StandInFileManager() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool ready() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* fm = static_cast<StandInFileManager*>(self);
          GVariantIter* uris = nullptr;
          const char* uri = nullptr;
          g_variant_get(params, "(ass)", &uris, nullptr);
          {
            std::lock_guard lock(fm->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri)) fm->shown_.push_back(uri);
          }
          g_variant_iter_free(uris);
          if (fm->answers_) g_dbus_method_invocation_return_value(invocation, nullptr);
          else fm->unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
        },
        nullptr, nullptr, {}};
    bool owned = false;
    if (bus && node) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (r) {
        guint32 code = 0;
        g_variant_get(r, "(u)", &code);
        owned = code == 1;  // primary owner
        g_variant_unref(r);
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
      owned_ = owned;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    for (auto* inv : unanswered_) g_object_unref(inv);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  bool answers_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false, owned_ = false;
  std::vector<std::string> shown_;
  std::vector<GDBusMethodInvocation*> unanswered_;
};

class Reveal : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("reveal-" + std::to_string(getpid()));
  std::optional<FakeOpener> opener;
  std::string daemon;
  void SetUp() override {
    fs::create_directories(dir);
    if (char* found = g_find_program_in_path("dbus-daemon")) daemon = found, g_free(found);
    if (daemon.empty()) GTEST_SKIP() << "dbus-daemon is missing";
    opener.emplace(dir);
  }
  void TearDown() override {
    opener.reset();
    fs::remove_all(dir);
  }

  struct Outcome {
    bool returned_before_done = false;
    std::optional<std::optional<std::string>> error;  // set once done has run
  };

  // Starts a reveal and turns the main context until it is done (at most 30 s).
  Outcome run(const std::string& path, std::chrono::milliseconds timeout) {
    auto out = std::make_shared<Outcome>();
    host::reveal(path, timeout, [out](std::optional<std::string> e) { out->error = std::move(e); });
    out->returned_before_done = !out->error;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!out->error && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(5ms);
    }
    return *out;
  }
};

TEST_F(Reveal, AFileManagerOnTheBusShowsTheItem) {
  PrivateBus bus(daemon);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  StandInFileManager fm(bus.address(), true);
  ASSERT_TRUE(fm.ready());
  Outcome out = run("/drawings/sheet 1.pdf", 60s);
  EXPECT_TRUE(out.returned_before_done);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, std::nullopt);
  EXPECT_EQ(fm.shown(), std::vector<std::string>{"file:///drawings/sheet%201.pdf"});
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(opener->record())) << "the folder was opened as well";
}

// Without an answer in time (a file manager that never replies, a bus that never speaks)
// and without a file manager at all, the parent folder is opened instead.
TEST_F(Reveal, AFileManagerThatNeverAnswersFallsBackAfterTheTimeout) {
  PrivateBus bus(daemon);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  StandInFileManager fm(bus.address(), false);
  ASSERT_TRUE(fm.ready());
  const auto start = std::chrono::steady_clock::now();
  Outcome out = run("/drawings/sheet 1.pdf", 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(out.returned_before_done);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, std::nullopt);
  EXPECT_EQ(opener->recorded(), "/drawings\n");
  EXPECT_EQ(fm.shown().size(), 1u);
}

TEST_F(Reveal, NoFileManagerOnTheBusFallsBackAtOnce) {
  PrivateBus bus(daemon);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // The time-out is far longer than the test may take: the bus's own refusal settles it.
  Outcome out = run("/drawings/sheet 1.pdf", std::chrono::hours(1));
  EXPECT_TRUE(out.returned_before_done);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, std::nullopt);
  EXPECT_EQ(opener->recorded(), "/drawings\n");
}

TEST_F(Reveal, ABusThatNeverSpeaksFallsBackAfterTheTimeout) {
  // A socket that is listened on and never accepted from: connecting succeeds, then nothing.
  const fs::path socket_path = dir / "silent-bus";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path.string()).c_str(), 1);
  Outcome out = run("/drawings/sheet 1.pdf", 300ms);
  EXPECT_TRUE(out.returned_before_done);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, std::nullopt);
  EXPECT_EQ(opener->recorded(), "/drawings\n");
  close(listener);
}

}  // namespace
