#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

// One external drag over the view. GTK sends "leave" just before "drop", so the leave
// event is held back until it is clear that no drop follows.
struct DropState {
  WebWindow* window = nullptr;
  bool active = false;       // an external file drag is over the view
  bool have_paths = false;
  bool drop_pending = false;
  std::vector<std::string> paths;
  guint leave_source = 0;
  int x = 0, y = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool is_external_file_drag(GtkWidget* view, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) == view) return false;  // a drag inside the page
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

Json position(const DropState& s) { return {{"x", s.x}, {"y", s.y}}; }

void reset(DropState& s) {
  if (s.leave_source) g_source_remove(s.leave_source);
  s.leave_source = 0;
  s.active = s.have_paths = s.drop_pending = false;
  s.paths.clear();
}

void deliver_drop(DropState& s, GdkDragContext* context, guint time) {
  s.window->emit("weft://drag-drop", {{"paths", s.paths}, {"position", position(s)}});
  gtk_drag_finish(context, TRUE, FALSE, time);
  reset(s);
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!is_external_file_drag(view, context)) return FALSE;
  if (s.leave_source) {
    g_source_remove(s.leave_source);
    s.leave_source = 0;
  }
  s.x = x;
  s.y = y;
  if (!s.active) {
    s.active = true;
    gtk_drag_get_data(view, context, uri_list(), time);  // "enter" goes out with the paths
  } else if (s.have_paths) {
    s.window->emit("weft://drag-over", {{"position", position(s)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.active) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  if (s.leave_source) return;
  s.leave_source = g_idle_add(
      [](gpointer p) -> gboolean {
        auto& st = *static_cast<DropState*>(p);
        st.leave_source = 0;
        if (st.drop_pending) return G_SOURCE_REMOVE;
        bool entered = st.have_paths;
        reset(st);
        if (entered) st.window->emit("weft://drag-leave", nullptr);
        return G_SOURCE_REMOVE;
      },
      &s);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.active && !is_external_file_drag(view, context)) return FALSE;
  if (s.leave_source) {
    g_source_remove(s.leave_source);
    s.leave_source = 0;
  }
  s.active = true;
  s.x = x;
  s.y = y;
  s.drop_pending = true;
  if (s.have_paths)
    deliver_drop(s, context, time);
  else
    gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.active) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  s.paths.clear();
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        s.paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  s.have_paths = true;
  if (s.drop_pending)
    deliver_drop(s, context, time);
  else
    s.window->emit("weft://drag-enter", {{"paths", s.paths}, {"position", position(s)}});
}

}  // namespace

void attach_file_drops(WebWindow& window) {
  auto* state = new DropState();
  state->window = &window;
  GtkWidget* view = GTK_WIDGET(window.view());
  g_object_set_data_full(G_OBJECT(view), "weft-drop-state", state, [](gpointer p) {
    auto* s = static_cast<DropState*>(p);
    if (s->leave_source) g_source_remove(s->leave_source);
    delete s;
  });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace shell::gtk
