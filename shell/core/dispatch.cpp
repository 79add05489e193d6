#include "shell/core/dispatch.h"

#include <memory>
#include <mutex>

namespace shell {

namespace {
std::mutex poster_mutex;
std::shared_ptr<MainPoster> current_poster;
}  // namespace

void set_main_poster(MainPoster poster) {
  std::lock_guard lock(poster_mutex);
  current_poster = poster ? std::make_shared<MainPoster>(std::move(poster)) : nullptr;
}

void dispatch(std::function<void()> fn) {
  std::shared_ptr<MainPoster> poster;
  {
    std::lock_guard lock(poster_mutex);
    poster = current_poster;
  }
  if (poster)
    (*poster)(std::move(fn));
  else
    fn();
}

}  // namespace shell
