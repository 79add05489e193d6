#pragma once
// Starts the preview test program on one page and reads back the page's report.
#include <stdio.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace preview_e2e {

// The line the program prints the page's report on.
inline constexpr const char* kReportPrefix = "PREVIEW_REPORT ";

struct Run {
  int exit_code = -1;
  std::optional<nlohmann::json> report;
  std::string output;
};

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `env` is put before the command as it stands, e.g. "GDK_SCALE=2".
inline Run run_page(const std::string& app, const std::string& page, const std::string& query,
                    const std::string& env = "") {
  Run run;
  const std::string command = env + (env.empty() ? "" : " ") + quote(app) + " " + quote(page) + " " + quote(query);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const size_t at = run.output.rfind(kReportPrefix);
  if (at != std::string::npos) {
    const size_t start = at + std::char_traits<char>::length(kReportPrefix);
    auto parsed = nlohmann::json::parse(run.output.substr(start, run.output.find('\n', start) - start), nullptr, false);
    if (!parsed.is_discarded()) run.report = std::move(parsed);
  }
  return run;
}

}  // namespace preview_e2e
