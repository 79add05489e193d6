#include "shell/core/dispatch.h"

#include <memory>
#include <mutex>
#include <thread>

namespace shell {

namespace {
std::mutex poster_mutex;
std::shared_ptr<MainPoster> current_poster;
bool closed = false;
std::thread::id main_thread;
}  // namespace

void set_main_poster(MainPoster poster) {
  std::lock_guard lock(poster_mutex);
  current_poster = poster ? std::make_shared<MainPoster>(std::move(poster)) : nullptr;
  closed = false;
  main_thread = std::this_thread::get_id();
}

void close_main_dispatch() {
  std::lock_guard lock(poster_mutex);
  current_poster = nullptr;
  closed = true;
}

void dispatch(std::function<void()> fn) {
  std::shared_ptr<MainPoster> poster;
  {
    std::lock_guard lock(poster_mutex);
    if (closed && std::this_thread::get_id() != main_thread) return;  // `fn` is released here, unrun
    poster = current_poster;
  }
  if (poster)
    (*poster)(std::move(fn));
  else
    fn();
}

}  // namespace shell
