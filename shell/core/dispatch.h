#pragma once
// The one way back onto the main (GTK) thread. The platform installs the poster when the
// app runs; tests may install their own queue.
#include <functional>

namespace shell {

using MainPoster = std::function<void(std::function<void()>)>;

// Runs `fn` on the main thread, after the current main-loop iteration. Until a poster is
// installed the function is run inline.
void dispatch(std::function<void()> fn);
void set_main_poster(MainPoster poster);

}  // namespace shell
