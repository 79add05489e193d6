// The program as it ships (its services, commands, start-up hook and permission set) showing
// the store test page instead of the interface. Usage: store_e2e_app <phase> [<query>].
// Prints the page's report on one line and exits 0 once the page has reported, 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.h"
#include "store_fixture_assets.h"
#include "store_run.h"
#include "tests/e2e/probe_program.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <phase> [<query>]\n", argv[0]);
    return 2;
  }
  const std::string phase = argv[1];
  const std::string query = argc > 2 ? argv[2] : "";
  const int limit_s = std::getenv("STORE_E2E_LIMIT_S") ? std::atoi(std::getenv("STORE_E2E_LIMIT_S")) : 60;

  shell::Context ctx = lunvar::generate_context(store_fixture_assets());
  // The query goes through as given; the page reads only the keys it knows.
  ctx.config.windows.at(0).url = "index.html?phase=" + phase + query;

  std::optional<shell::Json> report =
      e2e::run_probe_program(std::move(ctx), "store_probe_report", limit_s, "the store page did not report in time");
  if (!report) return 1;
  std::printf("%s%s\n", store_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
