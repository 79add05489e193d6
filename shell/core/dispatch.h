#pragma once
// The one way back onto the main (GTK) thread. The platform installs the poster when the
// app runs; tests may install their own queue.
#include <functional>

namespace shell {

using MainPoster = std::function<void(std::function<void()>)>;

// Runs `fn` on the main thread, after the current main-loop iteration. Until a poster is
// installed the function is run inline. Once the main loop has ended (close_main_dispatch),
// a function from another thread is dropped: nothing may touch the toolkit off its thread
// while it shuts down. On the main thread itself it still runs inline.
void dispatch(std::function<void()> fn);
// Installs the poster; the calling thread is the main thread.
void set_main_poster(MainPoster poster);
// Called when the main loop has ended: removes the poster and drops later functions from
// other threads, until a poster is installed again.
void close_main_dispatch();

}  // namespace shell
