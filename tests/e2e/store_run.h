#pragma once
// Starts the store test program for one phase and reads back the page's report. Each run is
// its own process, so a run that follows another sees only what the first left on disk.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "private_display.h"

namespace store_e2e {

namespace fs = std::filesystem;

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

// `query` is appended to the page address after the phase, e.g. "&files=1000".
inline AppRun run_app(const std::string& app, const std::string& phase, const std::string& query = "") {
  AppRun run;
  std::string command = shell_quote(app) + " " + shell_quote(phase) + " " + shell_quote(query);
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

// A scratch HOME with its own XDG folders, kept for the life of the object; the runs started
// meanwhile inherit it.
class TempHome {
 public:
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "lunvar-store-e2e-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      std::string sub = dir_ + (std::string(name) == "HOME" ? "" : "/" + std::string(name));
      fs::create_directories(sub);
      setenv(name, sub.c_str(), 1);
    }
    // The web process may still write its shader cache while the folder goes away.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& dir() const { return dir_; }
  std::string config_home() const { return dir_ + "/XDG_CONFIG_HOME"; }

 private:
  std::string dir_;
};

}  // namespace store_e2e
