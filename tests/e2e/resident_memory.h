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
#include <sstream>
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

// One process's resident, proportional and private memory (kB), from its smaps rollup.
struct ProcessMemory {
  std::string pid, name;
  long rss_kb = 0, pss_kb = 0, private_kb = 0;
};

inline ProcessMemory process_memory(const std::string& pid) {
  ProcessMemory m;
  m.pid = pid;
  std::ifstream comm("/proc/" + pid + "/comm");
  std::getline(comm, m.name);
  std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    const auto value = [&] { return std::atol(line.c_str() + line.find(':') + 1); };
    if (line.rfind("Rss:", 0) == 0) m.rss_kb = value();
    if (line.rfind("Pss:", 0) == 0) m.pss_kb = value();
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) m.private_kb += value();
  }
  return m;
}

// A line for the memory benchmark: `moment`, then in kB each page counted once, the sums of
// resident, proportional and private, and "name rss/pss/private" of each process (the first
// is the program's own).
inline std::string memory_report_line(const std::string& moment, const std::vector<std::string>& pids) {
  std::ostringstream out;
  long rss = 0, pss = 0, own = 0;
  std::vector<ProcessMemory> each;
  for (const auto& pid : pids) {
    each.push_back(process_memory(pid));
    rss += each.back().rss_kb, pss += each.back().pss_kb, own += each.back().private_kb;
  }
  out << moment << ' ' << unique_resident_kb(pids) << ' ' << rss << ' ' << pss << ' ' << own;
  for (size_t i = 0; i < each.size(); ++i)
    out << ' ' << (i == 0 ? std::string("program") : each[i].name) << ' ' << each[i].rss_kb << '/' << each[i].pss_kb << '/'
        << each[i].private_kb;
  return out.str();
}

}  // namespace e2e
