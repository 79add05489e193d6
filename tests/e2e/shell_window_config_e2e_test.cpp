// Window settings of the configuration that the window carries out: not maximisable or
// minimisable, opening full screen, a forced theme, a transparent background and the page
// zoom keys, in real GTK windows beside one with the defaults.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 32-bit words of a window property, empty when it is not set.
std::vector<long> property(GtkWidget* window, const char* name) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::vector<long> words;
  if (gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern(name, FALSE), GDK_NONE, 0, 64, FALSE, &type,
                       &format, &length, &data) &&
      format == 32) {
    // 32-bit properties arrive as longs.
    const long* values = reinterpret_cast<const long*>(data);
    words.assign(values, values + length / sizeof(long));
  }
  g_free(data);
  return words;
}

bool has_state(GtkWidget* window, const char* atom) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  bool found = false;
  // Atom lists arrive already turned into the toolkit's atoms.
  if (gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern("_NET_WM_STATE", FALSE), GDK_NONE, 0, 64,
                       FALSE, &type, &format, &length, &data) &&
      type == GDK_SELECTION_TYPE_ATOM) {
    const GdkAtom* atoms = reinterpret_cast<const GdkAtom*>(data);
    for (std::size_t i = 0; i < length / sizeof(GdkAtom); ++i) found = found || atoms[i] == gdk_atom_intern(atom, FALSE);
  }
  g_free(data);
  return found;
}

double zoom_after_ctrl_plus(shell::gtk::WebWindow& w) {
  GtkWidget* top = GTK_WIDGET(w.native_window());
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
  event->key.keyval = GDK_KEY_plus;
  event->key.state = GDK_CONTROL_MASK;
  event->key.send_event = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(top))));
  gtk_widget_event(top, event);
  gdk_event_free(event);
  return webkit_web_view_get_zoom_level(w.view());
}

}  // namespace

TEST(WindowConfig, TheWindowCarriesOutItsSettings) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  e2e::TempHome home("shell-window-config");

  shell::Context ctx;
  ctx.app_scheme = "configtest";
  ctx.config.identifier = "com.example.configtest";
  shell::WindowConfig set;
  set.label = "set";
  set.title = "set";
  set.maximizable = false;
  set.minimizable = false;
  set.fullscreen = true;
  set.theme = "dark";
  set.transparent = true;
  set.zoom_hotkeys_enabled = true;
  shell::WindowConfig plain;
  plain.label = "plain";
  plain.title = "plain";
  ctx.config.windows = {set, plain};

  bool checked = false;
  shell::Builder builder;
  builder.setup([&](shell::App& app) {
    auto* a = dynamic_cast<shell::gtk::WebWindow*>(app.window("set"));
    auto* b = dynamic_cast<shell::gtk::WebWindow*>(app.window("plain"));
    ASSERT_TRUE(a && b);
    static std::function<bool()> poll;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    poll = [&, a, b, deadline]() -> bool {
      GtkWidget* top = GTK_WIDGET(a->native_window());
      const bool mapped = gtk_widget_get_mapped(top) && gtk_widget_get_mapped(GTK_WIDGET(b->native_window()));
      if (!mapped && Clock::now() < deadline) return true;
      checked = mapped;

      // Motif hints: the functions flag is set, maximise (16) and minimise (8) are not.
      const auto hints = property(top, "_MOTIF_WM_HINTS");
      EXPECT_TRUE(hints.size() >= 2 && (hints[0] & 1) && !(hints[1] & 16) && !(hints[1] & 8) && (hints[1] & 32));
      EXPECT_FALSE(property(GTK_WIDGET(b->native_window()), "_MOTIF_WM_HINTS").size() >= 2 &&
                   (property(GTK_WIDGET(b->native_window()), "_MOTIF_WM_HINTS")[0] & 1));
      EXPECT_TRUE(has_state(top, "_NET_WM_STATE_FULLSCREEN"));
      EXPECT_FALSE(has_state(GTK_WIDGET(b->native_window()), "_NET_WM_STATE_FULLSCREEN"));

      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      EXPECT_TRUE(dark);

      GdkRGBA background{};
      webkit_web_view_get_background_color(a->view(), &background);
      EXPECT_EQ(background.alpha, 0.0);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(top))) {
        EXPECT_EQ(gtk_widget_get_visual(top), rgba);
      }
      webkit_web_view_get_background_color(b->view(), &background);
      EXPECT_EQ(background.alpha, 1.0);

      EXPECT_GT(zoom_after_ctrl_plus(*a), 1.0);
      EXPECT_EQ(zoom_after_ctrl_plus(*b), 1.0);
      app.exit();
      return false;
    };
    g_timeout_add(50, [](gpointer) -> gboolean { return poll() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }, nullptr);
  });
  auto app = std::move(builder).build(std::move(ctx));
  auto error = shell::gtk::run(*app);
  ASSERT_FALSE(error) << *error;
  EXPECT_TRUE(checked) << "the windows were never mapped";
}
