// How the app routes a call and answers it: names, arguments, permissions, threads, and
// exactly one reply per call.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "shell/core/app.h"
#include "shell/core/dispatch.h"
#include "tests/unit/fake_reply_sink.h"

namespace {

using shell::Json;

struct Fixture {
  std::atomic<int> body_runs{0};
  std::vector<const shell::Call*> permission_calls;
  std::optional<std::string> refusal;
  std::unique_ptr<shell::App> app;

  Fixture() {
    shell::CommandRegistry commands;
    commands.add("sync_cmd", shell::sync_op([this](shell::Call& c) -> Json {
      std::string path = c.string_arg("path");
      ++body_runs;
      return "sync " + path;
    }));
    commands.add("async_cmd", shell::async_op([this](shell::Call& c) -> Json {
      std::string path = c.string_arg("path");
      ++body_runs;
      return "async " + path;
    }));
    commands.add("fails", shell::sync_op([](shell::Call&) -> Json { throw shell::CommandError("it failed"); }));
    commands.add("answers_twice", shell::sync_op([](shell::Call& c) -> Json {
      c.resolve("first");
      c.reject("second");
      return "third";
    }));
    commands.add("drops", shell::deferred_op([](shell::Call&) {}));

    shell::Service svc;
    svc.name = "demo";
    svc.op("hello", shell::sync_op([](shell::Call& c) -> Json { return "hello " + std::string(c.command()); }));

    shell::Builder builder;
    builder.service(shell::Service::placeholder("fs")).service(svc).command_handler(commands.handler());
    shell::Context ctx;
    ctx.permissions = [this](const shell::Call& c) -> std::optional<std::string> {
      permission_calls.push_back(&c);
      return refusal;
    };
    app = std::move(builder).build(std::move(ctx));
  }

  std::shared_ptr<FakeReplySink> call(std::string name, Json args = Json::object()) {
    auto sink = std::make_shared<FakeReplySink>();
    shell::Call c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.window = "main";
    c.responder = shell::Responder(sink);
    app->handle(std::move(c));
    return sink;
  }
};

TEST(Dispatch, CommandNamesMatchExactly) {
  Fixture f;
  for (const char* name : {"Sync_cmd", "sync_cmd ", " sync_cmd", "sync", "sync_cmd2", ""}) {
    auto sink = f.call(name, {{"path", "p"}});
    ASSERT_EQ(sink->count(), 1u) << name;
    EXPECT_FALSE(sink->first().ok);
    EXPECT_EQ(sink->first().value, "Command " + std::string(name) + " not found");
  }
  EXPECT_EQ(f.body_runs, 0);
}

TEST(Dispatch, SyncCommandAnswersBeforeHandleReturnsOnTheCallingThread) {
  Fixture f;
  auto sink = f.call("sync_cmd", {{"path", "a"}, {"unused", 1}});
  ASSERT_EQ(sink->count(), 1u);
  EXPECT_EQ(sink->first().wire_text(), R"({"ok":"sync a"})");
  EXPECT_EQ(sink->threads[0], std::this_thread::get_id());
}

TEST(Dispatch, AsyncCommandAnswersFromAWorker) {
  Fixture f;
  auto sink = f.call("async_cmd", {{"path", "b"}});
  ASSERT_TRUE(sink->wait());
  EXPECT_EQ(sink->first().wire_text(), R"({"ok":"async b"})");
  EXPECT_NE(sink->threads[0], std::this_thread::get_id());
}

TEST(Dispatch, BadArgumentsRejectWithoutRunningTheBody) {
  struct Case {
    const char* cmd;
    Json args;
    const char* error;
  } cases[] = {
      {"sync_cmd", Json::object(),
       "invalid args `path` for command `sync_cmd`: command sync_cmd missing required key path"},
      {"sync_cmd", {{"path", nullptr}}, "invalid args `path` for command `sync_cmd`: invalid type: null, expected a string"},
      {"sync_cmd", {{"path", 7}}, "invalid args `path` for command `sync_cmd`: invalid type: integer `7`, expected a string"},
      {"sync_cmd", {{"Path", "x"}}, "invalid args `path` for command `sync_cmd`: command sync_cmd missing required key path"},
      {"async_cmd", {{"path", {1, 2}}}, "invalid args `path` for command `async_cmd`: invalid type: sequence, expected a string"},
      {"async_cmd", Json::array(), "invalid args `path` for command `async_cmd`: command async_cmd missing required key path"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto sink = f.call(c.cmd, c.args);
    ASSERT_TRUE(sink->wait());
    EXPECT_EQ(sink->first().value, c.error);
    EXPECT_EQ(f.body_runs, 0);
  }
}

TEST(Dispatch, EveryCallIsAnsweredExactlyOnce) {
  Fixture f;
  auto twice = f.call("answers_twice");
  EXPECT_EQ(twice->count(), 1u);
  EXPECT_EQ(twice->first().wire_text(), R"({"ok":"first"})");

  auto failed = f.call("fails");
  EXPECT_EQ(failed->first().wire_text(), R"({"err":"it failed"})");

  auto dropped = f.call("drops");
  ASSERT_EQ(dropped->count(), 1u);
  EXPECT_EQ(dropped->first().value, shell::Responder::kDropped);
}

TEST(Dispatch, ServiceCallsPassThePermissionCheckFirst) {
  Fixture f;
  auto ok = f.call("plugin:demo|hello");
  EXPECT_EQ(ok->first().wire_text(), R"({"ok":"hello hello"})");
  ASSERT_EQ(f.permission_calls.size(), 1u);

  // An operation nobody registered is refused by the check before it is looked up.
  f.refusal = "plugin:demo|nope not allowed";
  auto refused = f.call("plugin:demo|nope");
  EXPECT_EQ(refused->first().value, "plugin:demo|nope not allowed");

  f.refusal.reset();
  for (const char* name : {"plugin:demo|nope", "plugin:fs|exists", "plugin:demo", "plugin:|hello"}) {
    auto missing = f.call(name);
    EXPECT_EQ(missing->first().value, "Command " + std::string(name) + " not found") << name;
  }
}

TEST(Dispatch, WithoutAPermissionCheckNoServiceCallRuns) {
  shell::Service svc;
  svc.name = "demo";
  bool ran = false;
  svc.op("hello", shell::sync_op([&](shell::Call&) -> Json {
    ran = true;
    return nullptr;
  }));
  shell::Builder builder;
  builder.service(svc);
  auto app = std::move(builder).build(shell::Context{});
  auto sink = std::make_shared<FakeReplySink>();
  shell::Call c;
  c.name = "plugin:demo|hello";
  c.responder = shell::Responder(sink);
  app->handle(std::move(c));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(sink->first().ok);
}

TEST(Dispatch, BlockingWorkAfterShutdownFailsAsABackgroundTask) {
  shell::Runtime runtime;
  runtime.shutdown();
  auto fut = runtime.spawn_blocking([] { return 1; });
  EXPECT_THROW(fut.get(), std::future_error);
  EXPECT_FALSE(runtime.spawn([] {}));
  // Waiting for the work gives the caller's own value for work that could not run.
  EXPECT_EQ(shell::wait_blocking(runtime, [] { return 1; }, -1), -1);
  shell::Runtime running;
  EXPECT_EQ(shell::wait_blocking(running, [] { return 1; }, -1), 1);
}

TEST(Dispatch, WorkerPoolRunsTasksConcurrently) {
  // Tasks that wait for each other finish only if none queues behind another.
  shell::ThreadPool pool("test", 16);
  std::atomic<int> arrived{0};
  std::promise<void> all_done;
  for (int i = 0; i < 8; ++i)
    pool.submit([&] {
      if (++arrived == 8) all_done.set_value();
      while (arrived < 8) std::this_thread::yield();
    });
  EXPECT_EQ(all_done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(Dispatch, ShutdownStopsRunningTasksAndJoinsThem) {
  // A task that runs until the runtime stops: shutdown raises the flag and returns only
  // once the task has ended, so nothing of it outlives the runtime.
  shell::Runtime runtime;
  std::atomic<bool> started{false}, ended{false};
  ASSERT_TRUE(runtime.spawn([&] {
    started = true;
    while (!runtime.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
  }));
  while (!started) std::this_thread::yield();
  runtime.shutdown();
  EXPECT_TRUE(ended);
  EXPECT_EQ(runtime.workers().threads(), 0u);
}

TEST(Dispatch, OnceTheMainLoopHasEndedOnlyTheMainThreadStillRuns) {
  std::vector<std::function<void()>> posted;
  shell::set_main_poster([&](std::function<void()> fn) { posted.push_back(std::move(fn)); });
  shell::close_main_dispatch();
  bool from_worker = false, from_main = false;
  std::thread([&] { shell::dispatch([&] { from_worker = true; }); }).join();
  shell::dispatch([&] { from_main = true; });
  EXPECT_FALSE(from_worker);  // dropped: it would have touched the toolkit off its thread
  EXPECT_TRUE(from_main);
  EXPECT_TRUE(posted.empty());
  shell::set_main_poster(nullptr);  // back to running inline, for the other tests
}

TEST(Dispatch, AppStopsItsTasksWhenTheLoopEnds) {
  // A platform whose loop ends at once; a worker still running then sees the stop flag,
  // and its late reply is dropped rather than run on the worker.
  struct QuitAtOnce : shell::Platform {
    shell::Window& create_window(shell::App&, const shell::WindowConfig&) override { std::abort(); }
    void load(shell::Window&, const shell::WindowConfig&) override {}
    void post(std::function<void()>) override { ++posts; }
    std::optional<std::string> run_loop() override {
      ready.get_future().wait();
      return std::nullopt;
    }
    void quit() override {}
    std::promise<void> ready;
    std::atomic<int> posts{0};
  } platform;
  shell::Builder builder;
  std::atomic<bool> saw_stop{false};
  bool late_ran = false;
  builder.setup([&](shell::App& app) {
    app.runtime().spawn([&] {
      platform.ready.set_value();
      while (!app.runtime().stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      saw_stop = true;
      shell::dispatch([&] { late_ran = true; });
    });
  });
  shell::Context ctx;
  auto app = std::move(builder).build(std::move(ctx));
  EXPECT_EQ(app->run(platform), std::nullopt);
  EXPECT_TRUE(saw_stop);  // joined before run returned
  EXPECT_FALSE(late_ran);
  shell::set_main_poster(nullptr);
}

}  // namespace
