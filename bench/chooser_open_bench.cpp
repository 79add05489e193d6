// How long the toolkit's file chooser takes to come up over the window, from the call that
// shows it to the end of its first frame, in turns: opened as a change of the page has just
// been drawn (the window's drawing pool is there, and is given back as the chooser comes up)
// and opened after the pool was given back beforehand (that give-back timed apart). Run
// under a display of its own:
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c CORES build-test/bench/chooser_open_bench [rounds]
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

enum class Phase { change, drawn, open, close };

struct Run {
  shell::gtk::WebWindow* window = nullptr;
  int rounds = 10;
  int round = 0;
  Phase phase = Phase::change;
  bool page_drawn = false;
  gint64 at = 0;  // when the phase began
  gint64 shown_at = 0;
  GtkFileChooserNative* chooser = nullptr;
  GtkWidget* dialog = nullptr;
  gint64 first_frame = 0;
  std::vector<double> with_pool, without_pool, give_back;
};

gboolean after_page_draw(GtkWidget*, cairo_t*, gpointer data) {
  static_cast<Run*>(data)->page_drawn = true;
  return FALSE;
}

gboolean after_dialog_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  if (!run.first_frame) run.first_frame = g_get_monotonic_time();
  return FALSE;
}

void summary(const char* name, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-52s %3zu, ms min/median/max %.2f/%.2f/%.2f\n", name, v.size(), v.front(), v[v.size() / 2], v.back());
}

GtkWidget* chooser_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data)) found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

// One step of the rounds, every 20 ms.
bool tick(Run& run, shell::App& app) {
  const gint64 now = g_get_monotonic_time();
  GtkWidget* top = GTK_WIDGET(run.window->native_window());
  if (!gtk_widget_get_mapped(top)) return true;
  switch (run.phase) {
    case Phase::change: {
      // Past the chooser's own frames and the page's, well inside the window's still time.
      if (now - run.at < 300000) return true;
      if (run.round == 2 * run.rounds + 2) {
        app.exit();
        return false;
      }
      const int shade = 100 + (run.round * 37) % 150;
      run.page_drawn = false;
      run.window->eval("document.body.style.background = 'rgb(" + std::to_string(shade) + ",40,40)'");
      run.phase = Phase::drawn;
      return true;
    }
    case Phase::drawn: {
      if (!run.page_drawn) return true;
      const bool pool_kept = run.round % 2 == 0;
      if (!pool_kept) {
        const gint64 before = g_get_monotonic_time();
        shell::gtk::give_back_paint_memory();
        if (run.round >= 2) run.give_back.push_back(double(g_get_monotonic_time() - before) / 1000);
      }
      run.chooser = gtk_file_chooser_native_new("Select Folder", GTK_WINDOW(top), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                "_Select", "_Cancel");
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(run.chooser), g_get_home_dir());
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(run.chooser), TRUE);
      run.first_frame = 0;
      run.shown_at = g_get_monotonic_time();
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(run.chooser));
      run.dialog = chooser_dialog();
      if (run.dialog) g_signal_connect_after(run.dialog, "draw", G_CALLBACK(after_dialog_draw), &run);
      run.phase = Phase::open;
      return true;
    }
    case Phase::open:
      if (!run.first_frame) return true;
      // The first rounds warm the toolkit's caches up; they are not counted.
      if (run.round >= 2)
        (run.round % 2 == 0 ? run.with_pool : run.without_pool)
            .push_back(double(run.first_frame - run.shown_at) / 1000);
      run.phase = Phase::close;
      run.at = now;
      return true;
    case Phase::close:
      if (now - run.at < 300000) return true;
      g_signal_handlers_disconnect_by_data(run.dialog, &run);
      gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_CANCEL);
      g_object_unref(run.chooser);
      run.chooser = nullptr;
      ++run.round;
      run.phase = Phase::change;
      run.at = now;
      return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  if (argc > 1) run.rounds = std::max(2, std::atoi(argv[1]));
  setenv("GTK_USE_PORTAL", "0", 1);  // the toolkit's own chooser, in this process
  shell::Context ctx = colour_page_window("chooserbench", "rgb(200,0,0)", kColourPageText);
  shell::Builder builder;
  builder.setup([&](shell::App& app) {
    run.window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    g_signal_connect_after(GTK_WIDGET(run.window->native_window()), "draw", G_CALLBACK(after_page_draw), &run);
    static shell::App* the_app = &app;
    g_timeout_add(
        20, [](gpointer data) -> gboolean { return tick(*static_cast<Run*>(data), *the_app) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
        &run);
  });
  auto app = std::move(builder).build(std::move(ctx));
  if (auto error = shell::gtk::run(*app)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  summary("chooser's first frame, opened with the pool there", run.with_pool);
  summary("chooser's first frame, pool given back beforehand", run.without_pool);
  summary("that give-back beforehand", run.give_back);
  return 0;
}
