// Benchmark, run by hand: build-test/shell/services/updater/updater_memory_bench [MiB]
// The host's memory while the updater downloads a release archive of the given size
// (default 64 MiB, incompressible) from a loopback release host, when a second check
// arrives at a quarter of the download. Each case runs in a fresh child process and reports
// its peak resident size above the size it started with:
//   one-at-a-time  the second trigger is skipped, as the interface's checker does
//   overlapping    the second trigger checks and downloads alongside the first
//   hourly-staged  an update is staged and the hourly check finds the same release again
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "shell/services/updater/updater.h"
#include "tests/integration/upload_server.h"
#include "tests/unit/updater_signing.h"

using namespace shell::services::updater;

namespace {

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double mib(long kib) { return kib / 1024.0; }

// Runs `scenario` in a child and prints its peak resident size over its starting size.
void measure(const char* name, const std::function<void()>& scenario) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    const long start = status_kib("VmRSS:");
    scenario();
    std::printf("%-14s peak %7.1f MiB above start\n", name, mib(status_kib("VmHWM:") - start));
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-14s failed\n", name);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64) << 20;
  upload_test::LoopbackStore host(NODE_EXECUTABLE, RELEASE_HOST_SCRIPT);
  updater_test::Signer signer;
  updater_test::TempDir work;

  std::string exe(size, '\0');
  std::mt19937_64 rng(11);
  for (std::size_t i = 0; i + 8 <= exe.size(); i += 8) {
    auto v = rng();
    std::memcpy(exe.data() + i, &v, 8);
  }
  updater_test::write_file(work / "lunvar", exe);
  exe.clear();
  exe.shrink_to_fit();
  updater_test::run("tar -czf '" + host.dir() + "/release.tar.gz' -C '" + work.path() + "' lunvar");
  const std::string archive = updater_test::read_file(host.dir() + "/release.tar.gz");
  nlohmann::json manifest = {
      {"version", "0.7.0"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", host.url("/files/release.tar.gz", "localhost")}, {"signature", signer.sign_release(archive, "0.7.0")}}}}}};
  updater_test::write_file(host.dir() + "/latest.json", manifest.dump());
  std::printf("archive %.1f MiB\n", archive.size() / 1048576.0);

  UpdaterOptions options;
  options.endpoints = {host.url("/files/latest.json", "localhost")};
  options.public_key = signer.public_key();
  options.current_version = "0.6.1";
  options.target = work / "target";
  options.ca_file = host.cert_file();

  // One download; `at_quarter` runs once a quarter of the archive has arrived.
  auto download = [&](Updater& u, const std::function<void()>& at_quarter) {
    auto offer = u.check();
    std::uint64_t got = 0;
    bool fired = false;
    u.download(offer->rid, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
      got += chunk;
      if (!fired && total && got * 4 >= *total) {
        fired = true;
        at_quarter();
      }
    });
  };

  measure("one-at-a-time", [&] {
    Updater u(options);
    download(u, [] {});
  });
  measure("overlapping", [&] {
    Updater u(options);
    std::thread second;
    download(u, [&] { second = std::thread([&] { download(u, [] {}); }); });
    second.join();
  });
  measure("hourly-staged", [&] {
    Updater u(options);
    download(u, [] {});
    download(u, [] {});
  });
  return 0;
}
