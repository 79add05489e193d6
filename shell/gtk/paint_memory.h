#pragma once
// Memory the window's drawing holds between frames, given back once the window is still.
#include <gtk/gtk.h>

namespace shell::gtk {

// A still toplevel is one that has drawn no large frame for this long.
constexpr int kPaintStillMs = 1000;

// Hands the X server's shared-memory drawing pool back once `toplevel` stays still. Cairo
// composes the page's frames in such a pool, a block the size of each frame, and keeps the
// pool for the life of the process, so one whose frames moved from block to block holds all
// those pages (20-25 MB after a minute of use, 5 MB for a window that drew once). The next
// large frame takes a new pool and faults its pages in, here and in the server: 3 ms more
// for a window of 1400x900, once after each still spell (bench/paint_pool_bench.cpp).
// While a window of the toolkit's is up over `toplevel` (a file chooser), the pool is also
// given back as that window comes up and after each frame of `toplevel`, so that the images
// the toolkit keeps for the life of the process do not land in it.
void give_back_paint_memory_when_still(GtkWidget* toplevel);

// Hands back every pool no surface is using now. A pool that still holds one stays: the
// toolkit keeps the blurred shadow corners it draws its own windows with for the life of the
// process, each in the pool that was newest when it was drawn.
void give_back_paint_memory();

}  // namespace shell::gtk
