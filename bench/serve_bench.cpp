// Time to serve the interface's main module from the embedded index, decompression
// included, as the app scheme does for every request of the page.
//
//   serve_bench            the module the embedded index.html names
//   serve_bench FILE.js    FILE compressed into an index of its own (to try a larger module)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "lunvar_assets.h"
#include "shell/serve/brotli.h"
#include "shell/serve/perfect_hash.h"
#include "shell/serve/serve_request.h"

namespace {

// A one-file index for a module given on the command line.
struct FileIndex {
  std::string key = "/assets/index-bench.js";
  std::vector<std::uint8_t> stream;
  std::vector<std::uint32_t> displacements;
  shell::serve::AssetEntry entry{};
  shell::serve::AssetIndex index{};

  explicit FileIndex(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    stream = shell::serve::brotli_encode(raw);
    const auto hash = shell::serve::build_perfect_hash({key});
    displacements = hash.displacements;
    entry = {key.data(), std::uint32_t(key.size()), stream.data(), std::uint32_t(stream.size())};
    index = {hash.hash_key, displacements.data(), 1, &entry, 1};
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<FileIndex> file = argc > 1 ? std::make_unique<FileIndex>(argv[1]) : nullptr;
  const auto& index = file ? file->index : lunvar_assets();
  std::string module;
  if (file) {
    module = file->key;
  } else {
    const auto page = shell::serve::serve_request(index, "/");
    const std::string html(page.body.begin(), page.body.end());
    std::smatch m;
    if (!std::regex_search(html, m, std::regex(R"re(src="(/assets/index-[^"]+\.js)")re"))) {
      std::fprintf(stderr, "no main module named in index.html\n");
      return 1;
    }
    module = m[1];
  }

  std::size_t stored = 0;
  for (std::uint32_t i = 0; i < index.entry_count; ++i) {
    if (std::string_view(index.entries[i].key, index.entries[i].key_length) == module) {
      stored = index.entries[i].data_length;
    }
  }

  constexpr int runs = 200;
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < runs + 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = shell::serve::serve_request(index, module);
    const auto end = std::chrono::steady_clock::now();
    if (r.key != module || r.content_type != "text/javascript") {
      std::fprintf(stderr, "served %s as %s\n", r.key.c_str(), r.content_type.c_str());
      return 1;
    }
    bytes = r.body.size();
    if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
  std::printf("main module %s: %zu bytes stored, %zu bytes served\n", module.c_str(), stored, bytes);
  std::printf("serve over %d runs: min %.2f ms, median %.2f ms, p95 %.2f ms, mean %.2f ms (%.0f MB/s decompressed)\n",
              runs, ms.front(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], mean, bytes / 1e6 / (ms[ms.size() / 2] / 1e3));
  return 0;
}
