// What a frame of the window costs right after its drawing pool was given back (the frame
// takes a new pool and its pages) against one that finds the pool kept: the toplevel's whole
// draw, timed from its first handler to after its own, for full-window changes of the page,
// the two kinds in turn. Run under a display of its own:
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c CORES build-test/bench/paint_pool_bench [frames]
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/paint_memory.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/colour_page_window.h"

namespace {

struct Run {
  shell::gtk::WebWindow* window = nullptr;
  int frames = 20;
  int change = 0;           // changes asked for so far
  bool waiting = false;     // for the frame of the last change
  gint64 draw_started = 0;  // of the frame being drawn
  gint64 changed_at = 0;
  std::vector<double> fresh, kept;
};

gboolean before_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.width * clip.height >= 500 * 500)
    run.draw_started = g_get_monotonic_time();
  return FALSE;
}

gboolean after_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  if (!run.draw_started || !run.waiting) return FALSE;
  const double ms = double(g_get_monotonic_time() - run.draw_started) / 1000;
  // The first changes warm the page and the pool up; they are not counted.
  if (run.change > 4) (run.change % 2 ? run.fresh : run.kept).push_back(ms);
  run.draw_started = 0;
  run.waiting = false;
  return FALSE;
}

void summary(const char* name, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-40s %3zu frames, ms min/median/max %.2f/%.2f/%.2f\n", name, v.size(), v.front(), v[v.size() / 2],
              v.back());
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  if (argc > 1) run.frames = std::max(2, std::atoi(argv[1]));
  shell::Context ctx = colour_page_window("paintbench", "rgb(200,0,0)", kColourPageText);
  shell::Builder builder;
  builder.setup([&](shell::App& app) {
    run.window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    GtkWidget* top = GTK_WIDGET(run.window->native_window());
    g_signal_connect(top, "draw", G_CALLBACK(before_draw), &run);
    g_signal_connect_after(top, "draw", G_CALLBACK(after_draw), &run);
    static shell::App* the_app = &app;
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto& run = *static_cast<Run*>(data);
          const gint64 now = g_get_monotonic_time();
          // A change a quarter of a second after the last frame: well inside the window's still
          // time, so the pool is only given back where the bench gives it back.
          if (run.waiting || now - run.changed_at < 250000 || !gtk_widget_get_mapped(GTK_WIDGET(run.window->native_window())))
            return G_SOURCE_CONTINUE;
          if (run.change == 2 * run.frames + 4) {
            the_app->exit();
            return G_SOURCE_REMOVE;
          }
          ++run.change;
          if (run.change % 2) shell::gtk::give_back_paint_memory();
          const int shade = 100 + (run.change * 37) % 150;
          run.window->eval("document.body.style.background = 'rgb(" + std::to_string(shade) + ",40,40)'");
          run.waiting = true;
          run.changed_at = now;
          return G_SOURCE_CONTINUE;
        },
        &run);
  });
  auto app = std::move(builder).build(std::move(ctx));
  if (auto error = shell::gtk::run(*app)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  summary("frame after the pool was given back", run.fresh);
  summary("frame with the pool kept", run.kept);
  return 0;
}
