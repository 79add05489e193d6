// The program as it ships (its services, commands, start-up hook and permission set) showing
// the preview pane's test page instead of the interface. Usage:
//   preview_e2e_app <page> <query>     e.g. index.html "scenario=draw&sheet=/tmp/A-101.pdf"
// The page reports through "preview_probe_report"; the program prints that report on one line
// and exits, 0 when the report says ok. "preview_probe_input" lets the page ask for real
// input through the X test extension (Ctrl+wheel at a point of the page).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.h"
#include "preview_pages.h"
#include "shell/gtk/web_window.h"
#include "tests/e2e/preview_report.h"
#include "tests/e2e/probe_program.h"

// Last: Xlib's macros (None, Bool, Status...) clash with the headers above.
#include "tests/e2e/window_pointer.h"

namespace {

// Ctrl held while the wheel turns `clicks` notches at a point of the page.
bool ctrl_wheel(shell::gtk::WebWindow* window, double css_x, double css_y, int clicks, bool down) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->native_window()));
  if (!gdk) return false;
  e2e::WindowDriver driver(gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk)), window);
  return driver.wheel(css_x, css_y, clicks, down, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <page> <query>\n", argv[0]);
    return 2;
  }
  const char* limit = std::getenv("PREVIEW_E2E_LIMIT_S");
  const int limit_s = limit ? std::atoi(limit) : 120;

  shell::Context ctx = lunvar::generate_context(preview_pages());
  ctx.config.windows.at(0).url = std::string(argv[1]) + "?" + argv[2];

  std::optional<shell::Json> report = e2e::run_probe_program(
      std::move(ctx), "preview_probe_report", limit_s, "the preview page did not report in time",
      [](shell::CommandRegistry& commands, shell::App*& app) {
        commands.add("preview_probe_input", shell::sync_op([&app](shell::Call& call) -> shell::Json {
                       auto* window = dynamic_cast<shell::gtk::WebWindow*>(app->window("main"));
                       const shell::Json& a = call.args;
                       return window && ctrl_wheel(window, a.value("x", 0.0), a.value("y", 0.0),
                                                   a.value("clicks", 1), a.value("down", true));
                     }));
      });
  if (!report) return 1;
  std::printf("%s%s\n", preview_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
