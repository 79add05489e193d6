#pragma once
// Starts the store test program for one phase and reads back the page's report. Each run is
// its own process, so a run that follows another sees only what the first left on disk.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "private_display.h"
#include "scratch_home.h"

namespace store_e2e {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line the program prints the page's report on.
inline constexpr const char* kReportPrefix = "STORE_REPORT ";

struct AppRun {
  int exit_code = -1;
  std::optional<nlohmann::json> report;
  std::string output;  // everything the program printed on stdout
};

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `query` is appended to the page address after the phase, e.g. "&files=1000"; `kill` is the
// program's moment to die (probe_kill.h), none when empty.
inline AppRun run_app(const std::string& app, const std::string& phase, const std::string& query = "",
                      const std::string& kill = "") {
  AppRun run;
  std::string command = shell_quote(app) + " " + shell_quote(phase) + " " + shell_quote(query);
  if (!kill.empty()) command += " " + shell_quote(kill);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (size_t at = 0; (at = run.output.find(kReportPrefix, at)) != std::string::npos;) {
    size_t start = at + std::char_traits<char>::length(kReportPrefix);
    size_t end = run.output.find('\n', start);
    run.report = nlohmann::json::parse(run.output.substr(start, end - start), nullptr, false);
    if (run.report->is_discarded()) run.report.reset();
    at = start;
  }
  return run;
}

// A scratch HOME; the runs started meanwhile inherit it.
struct TempHome : e2e::TempHome {
  TempHome() : e2e::TempHome("lunvar-store-e2e") {}
};

}  // namespace store_e2e
