#include "shell/gtk/paint_memory.h"

#include <cairo.h>

namespace shell::gtk {

namespace {

// Frames smaller than this (a caret, a spinner) fit in a small pool of their own and do not
// hold the window's memory back from being given.
constexpr int kLargeFramePixels = 256 * 256;

struct StillWatch {
  gint64 last_large_frame = 0;
  guint timer = 0;
};

gboolean on_still_check(gpointer data);

void arm(StillWatch& watch, int ms) { watch.timer = g_timeout_add(guint(ms), on_still_check, &watch); }

gboolean on_still_check(gpointer data) {
  auto& watch = *static_cast<StillWatch*>(data);
  const gint64 still_ms = (g_get_monotonic_time() - watch.last_large_frame) / 1000;
  if (still_ms < kPaintStillMs) {
    arm(watch, int(kPaintStillMs - still_ms));
  } else {
    watch.timer = 0;
    give_back_paint_memory();
  }
  return G_SOURCE_REMOVE;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& watch = *static_cast<StillWatch*>(data);
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.width * clip.height >= kLargeFramePixels) {
    watch.last_large_frame = g_get_monotonic_time();
    if (!watch.timer) arm(watch, kPaintStillMs);
  }
  return FALSE;
}

}  // namespace

void give_back_paint_memory() {
  GdkScreen* screen = gdk_screen_get_default();
  GdkWindow* window = screen ? gdk_screen_get_root_window(screen) : nullptr;
  if (!window) return;
  // Cairo frees a frame's block once the server has answered the requests that read it, and
  // a pool once all its blocks are free, whenever a block of it is freed. A sync answers every
  // request; a small block taken and freed at once then lets the pool go.
  gdk_display_sync(gdk_window_get_display(window));
  cairo_surface_t* target = gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, 1, 1);
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_XLIB) {
    // Under 4 KB, so no server pixmap is made for it.
    cairo_surface_destroy(cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, 16, 16));
  }
  cairo_surface_destroy(target);
}

void give_back_paint_memory_when_still(GtkWidget* toplevel) {
  auto* watch = new StillWatch{};
  g_signal_connect(toplevel, "draw", G_CALLBACK(on_draw), watch);
  g_object_set_data_full(G_OBJECT(toplevel), "shell-paint-still-watch", watch, [](gpointer p) {
    auto* watch = static_cast<StillWatch*>(p);
    if (watch->timer) g_source_remove(watch->timer);
    delete watch;
  });
}

}  // namespace shell::gtk
