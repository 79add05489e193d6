#pragma once
// A timer on the program's event loop that is gone when its owner is: tests run the program
// several times in one process, and a timer left behind by one run would fire in the next on
// what the first has freed.
#include <glib.h>

#include <functional>
#include <utility>

namespace e2e {

class LoopTimer {
 public:
  LoopTimer() = default;
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;
  ~LoopTimer() { stop(); }

  // Calls `fire` every `interval_ms` until it answers false or the timer is stopped.
  void start(guint interval_ms, std::function<bool()> fire) {
    stop();
    fire_ = std::move(fire);
    id_ = g_timeout_add(interval_ms, &LoopTimer::call, this);
  }

  void stop() {
    if (id_) g_source_remove(id_);
    id_ = 0;
  }

  bool running() const { return id_ != 0; }

 private:
  static gboolean call(gpointer data) {
    auto* self = static_cast<LoopTimer*>(data);
    const guint id = self->id_;
    if (self->fire_()) return G_SOURCE_CONTINUE;
    // Stopped or started again from inside `fire`: that source is no longer this one's.
    if (self->id_ == id) self->id_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::function<bool()> fire_;
  guint id_ = 0;
};

}  // namespace e2e
