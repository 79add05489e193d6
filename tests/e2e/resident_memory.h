#pragma once
// Resident memory of a group of processes (a program and its web engine's processes), each
// page counted once however many of them map it: shared libraries are not counted again
// for every process that loads them. Reads page frame numbers, which needs root; without
// them every frame reads as 0 and the figure comes out as a single page.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace e2e {

// Page frames resident in any of `pids`, from the ranges their smaps list as resident.
inline long unique_resident_kb(const std::vector<std::string>& pids) {
  std::unordered_set<uint64_t> frames;
  const long page = sysconf(_SC_PAGESIZE);
  for (const auto& pid : pids) {
    std::ifstream smaps("/proc/" + pid + "/smaps");
    FILE* pagemap = std::fopen(("/proc/" + pid + "/pagemap").c_str(), "rb");
    if (!pagemap) continue;
    uint64_t start = 0, end = 0;
    std::vector<uint64_t> entries;
    for (std::string line; std::getline(smaps, line);) {
      if (line.find('-') < line.find(' ') && line.find(':') > line.find(' ')) {
        std::sscanf(line.c_str(), "%lx-%lx", &start, &end);
        continue;
      }
      if (line.rfind("Rss:", 0) != 0 || std::atol(line.c_str() + 4) == 0) continue;
      for (uint64_t at = start; at < end;) {
        const uint64_t count = std::min<uint64_t>((end - at) / page, 1 << 16);
        entries.resize(count);
        if (std::fseek(pagemap, long(at / page * 8), SEEK_SET) != 0 ||
            std::fread(entries.data(), 8, count, pagemap) != count)
          break;
        for (uint64_t e : entries)
          if (e >> 63) frames.insert(e & ((uint64_t(1) << 55) - 1));
        at += count * page;
      }
    }
    std::fclose(pagemap);
  }
  return long(frames.size()) * page / 1024;
}

}  // namespace e2e
