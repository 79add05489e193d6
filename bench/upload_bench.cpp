// Throughput and peak memory of one large upload to the loopback store, against `curl -T`
// sending the same file to the same server in the same run.
//   upload_bench [size in MiB, default 1024] [rounds, default 3]
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/upload_file.h"
#include "shell/net/http_client.h"
#include "tests/integration/upload_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Lets VmHWM measure from now on.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double run_curl(const std::string& file, const std::string& cert, const std::string& url) {
  const char* argv[] = {"curl", "-sS", "-f", "-o", "/dev/null", "--cacert", cert.c_str(),
                        "-H", "Content-Type: application/pdf", "-T", file.c_str(),
                        url.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ))
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::stol(argv[1]) : 1024;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  upload_test::LoopbackStore store(NODE_EXECUTABLE, UPLOAD_SERVER_SCRIPT);

  const std::string file = store.dir() + "/big.pdf";
  const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
  {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(file, std::ios::binary);
    for (std::size_t written = 0; written < size; written += block.size() * 8) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size() * 8, size - written)));
    }
  }

  shell::net::ClientCell cell([&] {
    return std::make_shared<shell::net::HttpClient>(
        shell::net::HttpClientOptions{store.cert_file()});
  });
  host::UploadSettings settings;
  settings.object_store_domain = "localhost";
  settings.client = &cell;
  const std::string url = store.url("/sink");

  // Warm up: the client exists and holds a connection, as in a running host.
  const std::string small = store.dir() + "/small.pdf";
  std::ofstream(small) << "%PDF";
  if (auto error = host::upload(small, url, "application/pdf", settings)) {
    std::fprintf(stderr, "warm-up failed: %s\n", error->c_str());
    return 1;
  }
  const long idle_kb = status_kb("VmRSS");
  reset_peak();

  std::vector<double> ours, theirs;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    if (auto error = host::upload(file, url, "application/pdf", settings)) {
      std::fprintf(stderr, "upload failed: %s\n", error->c_str());
      return 1;
    }
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    const double t = run_curl(file, store.cert_file(), url);
    if (t < 0) {
      std::fprintf(stderr, "curl -T failed\n");
      return 1;
    }
    theirs.push_back(t);
  }
  const long peak_kb = status_kb("VmHWM");

  const double mb = static_cast<double>(size) / (1 << 20);
  const double ours_rate = mb / median(ours), curl_rate = mb / median(theirs);
  const double above_idle_mb = static_cast<double>(peak_kb - idle_kb) / 1024;
  std::printf("file: %.0f MiB, rounds: %d (medians)\n", mb, rounds);
  std::printf("upload_file: %.1f MiB/s (%.0f ms)   curl -T: %.1f MiB/s (%.0f ms)   ratio: %.2f\n", ours_rate,
              median(ours) * 1000, curl_rate, median(theirs) * 1000, ours_rate / curl_rate);
  std::printf("memory: idle %.1f MiB, peak %.1f MiB, peak above idle %.1f MiB = %.3f x file\n",
              idle_kb / 1024.0, peak_kb / 1024.0, above_idle_mb, above_idle_mb / mb);
  return 0;
}
