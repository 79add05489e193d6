#pragma once
// Records the replies of calls made in tests and lets a test wait for one.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/core/reply.h"

struct FakeReplySink : shell::ReplySink {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<shell::Reply> replies;
  std::vector<std::thread::id> threads;

  void deliver(shell::Reply reply) override {
    std::lock_guard lock(mutex);
    replies.push_back(std::move(reply));
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }

  // Waits up to five seconds for the first reply.
  bool wait() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return !replies.empty(); });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return replies.size();
  }
  shell::Reply first() {
    std::lock_guard lock(mutex);
    return replies.at(0);
  }
};
