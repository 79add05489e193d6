#pragma once
// The async runtime: a worker pool for async commands and a pool for blocking work
// (file reads, metadata). Both grow on demand, so tasks never queue behind one another,
// and shrink again when idle. At shutdown the runtime raises its stop flag, which long
// tasks watch (transfers, chunked reads), and then joins every thread it started.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace shell {

class ThreadPool {
 public:
  ThreadPool(std::string name, std::size_t max_threads);
  ~ThreadPool();  // shuts down: queued tasks are dropped, running ones are joined
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a task; false when the pool has shut down, or when no thread can be started to
  // run it and none is there to take it (the task is dropped). Never throws.
  bool submit(std::function<void()> task) noexcept;
  // Drops the queued tasks and joins every thread once its running task has ended.
  void shutdown();
  std::size_t threads() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

class Runtime {
 public:
  explicit Runtime(std::size_t max_workers = 64, std::size_t max_blocking = 512);

  // Starts an async task on a worker; false when the runtime is shutting down.
  bool spawn(std::function<void()> task);

  // Runs `fn` on the blocking pool. The future holds its result, or a
  // std::future_error (broken_promise) when the work could not run: the caller reports
  // that as "background task failed".
  template <class F>
  auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto fut = task->get_future();
    blocking_.submit([task] { (*task)(); });  // a dropped task breaks the promise
    return fut;
  }

  // Raises the stop flag (running tasks should end soon), then joins both pools.
  void shutdown();
  // Only raises the stop flag; shutdown() joins afterwards.
  void request_stop() { stopping_ = true; }
  // Set once the runtime is shutting down: a long task passes it to what it waits on (the
  // HTTP client's stop flag) or checks it between steps.
  const std::atomic<bool>& stopping() const { return stopping_; }

  ThreadPool& workers() { return workers_; }
  ThreadPool& blocking() { return blocking_; }

 private:
  std::atomic<bool> stopping_{false};
  ThreadPool workers_;
  ThreadPool blocking_;
};

// The text used when blocking work could not be completed.
inline constexpr const char* kBackgroundTaskFailed = "background task failed";

// Runs `fn` on the blocking pool and waits for its result; `not_run` is the result when
// the work could not run (the runtime shutting down), which callers word with
// kBackgroundTaskFailed.
template <class F>
auto wait_blocking(Runtime& runtime, F fn, std::invoke_result_t<F> not_run) -> std::invoke_result_t<F> {
  try {
    return runtime.spawn_blocking(std::move(fn)).get();
  } catch (const std::future_error&) {
    return not_run;
  }
}

}  // namespace shell
