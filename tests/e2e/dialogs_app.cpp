// The program as it ships showing the dialogs' test page instead of the interface. Usage:
//   dialogs_e2e_app <page> <query>     e.g. index.html "scenario=restore&path=...&original=..."
// The page reports through "dialogs_probe_report"; the program prints that report on one line
// and exits, 0 when the report says ok.
#include <cstdio>
#include <optional>
#include <string>

#include "config/context.h"
#include "dialogs_pages.h"
#include "tests/e2e/preview_report.h"
#include "tests/e2e/probe_program.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <page> <query>\n", argv[0]);
    return 2;
  }
  shell::Context ctx = lunvar::generate_context(dialogs_pages());
  ctx.config.windows.at(0).url = std::string(argv[1]) + "?" + argv[2];

  std::optional<shell::Json> report =
      e2e::run_probe_program(std::move(ctx), "dialogs_probe_report", 120, "the dialogs page did not report in time");
  if (!report) return 1;
  std::printf("%s%s\n", preview_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
