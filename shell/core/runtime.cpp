#include "shell/core/runtime.h"

#include <pthread.h>

#include <chrono>
#include <thread>

namespace shell {

namespace {
constexpr auto kIdleTimeout = std::chrono::seconds(10);
constexpr auto kShutdownWait = std::chrono::seconds(5);
}  // namespace

struct ThreadPool::Impl : std::enable_shared_from_this<ThreadPool::Impl> {
  std::string name;
  std::size_t max_threads;
  mutable std::mutex mutex;
  std::condition_variable work_cv;
  std::condition_variable done_cv;
  std::deque<std::function<void()>> tasks;
  std::size_t live = 0;
  std::size_t idle = 0;
  bool stopping = false;

  static thread_local const Impl* current;

  void work() {
    current = this;
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      bool woke = work_cv.wait_for(lock, kIdleTimeout, [&] { return stopping || !tasks.empty(); });
      --idle;
      if (stopping || (!woke && tasks.empty())) break;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // release what the task holds before taking the lock again
      lock.lock();
    }
    --live;
    done_cv.notify_all();
  }
};

thread_local const ThreadPool::Impl* ThreadPool::Impl::current = nullptr;

ThreadPool::ThreadPool(std::string name, std::size_t max_threads) : impl_(std::make_shared<Impl>()) {
  impl_->name = std::move(name);
  impl_->max_threads = max_threads == 0 ? 1 : max_threads;
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> task) {
  std::unique_lock lock(impl_->mutex);
  if (impl_->stopping) return false;
  impl_->tasks.push_back(std::move(task));
  if (impl_->idle < impl_->tasks.size() && impl_->live < impl_->max_threads) {
    ++impl_->live;
    std::shared_ptr<Impl> keep = impl_;
    std::thread t([keep] {
      pthread_setname_np(pthread_self(), keep->name.substr(0, 15).c_str());
      keep->work();
    });
    t.detach();
  }
  impl_->work_cv.notify_one();
  return true;
}

void ThreadPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
    dropped.swap(impl_->tasks);
    impl_->work_cv.notify_all();
  }
  dropped.clear();  // breaks the promises of work that never ran
  if (Impl::current == impl_.get()) return;  // called from one of our own threads
  std::unique_lock lock(impl_->mutex);
  impl_->done_cv.wait_for(lock, kShutdownWait, [&] { return impl_->live == 0; });
}

std::size_t ThreadPool::threads() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live;
}

Runtime::Runtime(std::size_t max_workers, std::size_t max_blocking)
    : workers_("async-worker", max_workers), blocking_("blocking", max_blocking) {}

bool Runtime::spawn(std::function<void()> task) { return workers_.submit(std::move(task)); }

void Runtime::shutdown() {
  blocking_.shutdown();
  workers_.shutdown();
}

}  // namespace shell
