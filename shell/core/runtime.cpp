#include "shell/core/runtime.h"

#include <pthread.h>

#include <chrono>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

namespace shell {

namespace {
constexpr auto kIdleTimeout = std::chrono::seconds(10);
}  // namespace

struct ThreadPool::Impl {
  std::string name;
  std::size_t max_threads;
  mutable std::mutex mutex;
  std::condition_variable work_cv;
  std::deque<std::function<void()>> tasks;
  std::size_t live = 0;
  std::size_t idle = 0;
  bool stopping = false;
  // Every thread started and not yet joined; the ones that left after idling are joined by
  // the next submit or at shutdown.
  std::map<std::thread::id, std::thread> threads;
  std::vector<std::thread::id> exited;

  void work() {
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
    exited.push_back(std::this_thread::get_id());
  }

  // Takes the threads that have left their loop, to be joined outside the lock.
  std::vector<std::thread> take_exited() {
    std::vector<std::thread> done;
    for (auto id : exited) {
      auto it = threads.find(id);
      if (it == threads.end()) continue;
      done.push_back(std::move(it->second));
      threads.erase(it);
    }
    exited.clear();
    return done;
  }
};

ThreadPool::ThreadPool(std::string name, std::size_t max_threads) : impl_(std::make_shared<Impl>()) {
  impl_->name = std::move(name);
  impl_->max_threads = max_threads == 0 ? 1 : max_threads;
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> task) noexcept {
  std::vector<std::thread> finished;
  std::function<void()> refused;  // released outside the lock
  bool queued = true;
  {
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopping) {
      refused = std::move(task);
      queued = false;
    } else {
      finished = impl_->take_exited();
      try {
        impl_->tasks.push_back(std::move(task));
      } catch (...) {
        return false;
      }
      if (impl_->idle < impl_->tasks.size() && impl_->live < impl_->max_threads) {
        try {
          std::shared_ptr<Impl> keep = impl_;  // a thread that shut its own pool down outlives it
          std::thread t([keep] {
            pthread_setname_np(pthread_self(), keep->name.substr(0, 15).c_str());
            keep->work();
          });
          auto id = t.get_id();
          impl_->threads.emplace(id, std::move(t));
          ++impl_->live;
        } catch (...) {
          // No thread to be had (resources exhausted): a running one takes the task later,
          // and with none running the task cannot run at all.
          if (impl_->live == 0) {
            refused = std::move(impl_->tasks.back());
            impl_->tasks.pop_back();
            queued = false;
          }
        }
      }
      if (queued) impl_->work_cv.notify_one();
    }
  }
  for (auto& t : finished) t.join();
  return queued;
}

void ThreadPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> running;
  {
    std::unique_lock lock(impl_->mutex);
    impl_->stopping = true;
    dropped.swap(impl_->tasks);
    impl_->work_cv.notify_all();
    for (auto& [id, t] : impl_->threads) {
      // A task that shuts its own pool down cannot wait for itself.
      if (id == std::this_thread::get_id()) t.detach();
      else running.push_back(std::move(t));
    }
    impl_->threads.clear();
    impl_->exited.clear();
  }
  dropped.clear();  // breaks the promises of work that never ran
  for (auto& t : running) t.join();
}

std::size_t ThreadPool::threads() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live;
}

Runtime::Runtime(std::size_t max_workers, std::size_t max_blocking)
    : workers_("async-worker", max_workers), blocking_("blocking", max_blocking) {}

bool Runtime::spawn(std::function<void()> task) { return workers_.submit(std::move(task)); }

void Runtime::shutdown() {
  stopping_ = true;
  // Workers wait on blocking work; the blocking pool goes first so that their waits end.
  blocking_.shutdown();
  workers_.shutdown();
}

}  // namespace shell
