#pragma once
// A small window of this process that offers a uri list when dragged, as a file manager's
// window would; `on_data_get` is a "drag-data-get" handler that fills in the uris.
#include <gtk/gtk.h>

namespace e2e {

inline GtkWidget* uri_drag_source(int x, int y, int size, GCallback on_data_get, gpointer data) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), size, size);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", on_data_get, data);
  gtk_widget_show_all(window);
  return window;
}

}  // namespace e2e
