#include "shell/gtk/paint_memory.h"

#include <cairo.h>

namespace shell::gtk {

namespace {

// Frames smaller than this (a caret, a spinner) fit in a small pool of their own and do not
// hold the window's memory back from being given.
constexpr int kLargeFramePixels = 256 * 256;

constexpr char kWatchKey[] = "shell-paint-still-watch";

struct StillWatch {
  GtkWidget* toplevel;
  gint64 last_large_frame = 0;
  guint timer = 0;
  bool drew = false;  // in the frame being painted
};

bool watched(GtkWindow* window) { return window && g_object_get_data(G_OBJECT(window), kWatchKey); }

// The toolkit keeps some images it draws a window of its own with for the life of the
// process (the blurred corners of its shadows, cached by size), each in the newest pool with
// room, and one lasting image keeps a whole pool. So while a window of the toolkit's over a
// watched one (a file chooser, a message) is up, the watched window's pool lives only while
// a frame is drawn in it: given back as that window comes up (before it makes any image) and
// after each frame of the watched one, so the images go to a small pool of their own. After
// the frame has been painted, not at the end of its draw: the frame's own target may still
// hold a block then.
gboolean on_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* object = G_OBJECT(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(object) && watched(gtk_window_get_transient_for(GTK_WINDOW(object)))) give_back_paint_memory();
  return TRUE;
}

bool covered(GtkWidget* toplevel) {
  GList* windows = gtk_window_list_toplevels();
  bool found = false;
  for (GList* it = windows; it && !found; it = it->next)
    found = gtk_window_get_transient_for(GTK_WINDOW(it->data)) == GTK_WINDOW(toplevel) &&
            gtk_widget_get_mapped(GTK_WIDGET(it->data));
  g_list_free(windows);
  return found;
}

void after_paint(GdkFrameClock*, gpointer data) {
  auto* watch = static_cast<StillWatch*>(g_object_get_data(G_OBJECT(data), kWatchKey));
  if (!watch || !watch->drew) return;
  watch->drew = false;
  if (covered(watch->toplevel)) give_back_paint_memory();
}

void on_toplevel_realize(GtkWidget* toplevel, gpointer) {
  GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(toplevel));
  if (clock) g_signal_connect_object(clock, "after-paint", G_CALLBACK(after_paint), toplevel, GConnectFlags(0));
}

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
  watch.drew = true;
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
  static const gulong hook =
      g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr, nullptr);
  (void)hook;
  auto* watch = new StillWatch{toplevel};
  g_signal_connect(toplevel, "draw", G_CALLBACK(on_draw), watch);
  g_signal_connect(toplevel, "realize", G_CALLBACK(on_toplevel_realize), nullptr);
  if (gtk_widget_get_realized(toplevel)) on_toplevel_realize(toplevel, nullptr);
  g_object_set_data_full(G_OBJECT(toplevel), kWatchKey, watch, [](gpointer p) {
    auto* watch = static_cast<StillWatch*>(p);
    if (watch->timer) g_source_remove(watch->timer);
    delete watch;
  });
}

}  // namespace shell::gtk
