// A platform without a toolkit for running an app in a test: windows that record the
// scripts they are given and a main loop that runs posted tasks until it is quit.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "shell/core/app.h"
#include "tests/unit/fake_window.h"

namespace updater_test {

class QueuePlatform : public shell::Platform {
 public:
  // Runs on the main loop once it has started.
  std::function<void()> on_start;
  std::list<FakeWindow> windows;

  shell::Window& create_window(shell::App&, const shell::WindowConfig& config) override {
    windows.emplace_back();
    windows.back().name = config.label;
    return windows.back();
  }
  void load(shell::Window&, const shell::WindowConfig&) override {}
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(fn));
    cv_.notify_all();
  }
  std::optional<std::string> run_loop() override {
    if (on_start) on_start();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        if (quit_) return std::nullopt;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  void quit() override {
    std::lock_guard lock(mutex_);
    quit_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

// A reply sink that hands the reply to `then` on the calling thread.
struct CallbackSink : shell::ReplySink {
  std::function<void(shell::Reply)> then;
  explicit CallbackSink(std::function<void(shell::Reply)> fn) : then(std::move(fn)) {}
  void deliver(shell::Reply reply) override { then(std::move(reply)); }
};

// Makes a call from the window "main" of the app's own origin.
inline void call(shell::App& app, const std::string& name, shell::Json args, std::function<void(shell::Reply)> then) {
  shell::Call c;
  c.name = name;
  c.args = std::move(args);
  c.window = "main";
  c.origin = app.origin();
  c.responder = shell::Responder(std::make_shared<CallbackSink>(std::move(then)));
  app.handle(std::move(c));
}

inline shell::Context test_context(shell::Json plugins) {
  shell::Context ctx;
  ctx.config.product_name = "Lunvar";
  ctx.config.version = "0.6.1";
  ctx.config.identifier = "com.example.updater-test";
  ctx.config.windows = {shell::WindowConfig{}};
  ctx.config.plugins = std::move(plugins);
  ctx.app_scheme = "lunvar";
  ctx.permissions = [](const shell::Call&) { return std::optional<std::string>(); };
  return ctx;
}

}  // namespace updater_test
