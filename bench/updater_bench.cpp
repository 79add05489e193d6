// Benchmark, run by hand: build-*/shell/services/updater/updater_bench [MiB] [rounds]
// Times the steps an install takes after the download, on an archive of an executable of
// the given size (default 64 MiB, half of it incompressible): signature check ("ED",
// BLAKE2b-512 then Ed25519), unpacking, and the atomic replacement with its fsyncs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "shell/services/updater/minisign.h"
#include "shell/services/updater/release_archive.h"
#include "shell/services/updater/replace_file.h"
#include "tests/unit/updater_signing.h"

using namespace shell::services::updater;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  updater_test::TempDir dir;
  std::string exe(mib << 20, '\0');
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i < exe.size() / 2; i += 8) {
    auto v = rng();
    std::memcpy(exe.data() + i, &v, 8);
  }
  updater_test::write_file(dir / "lunvar", exe);
  updater_test::run("tar -czf '" + dir / "release.tar.gz" + "' -C '" + dir.path() + "' lunvar");
  const std::string archive = updater_test::read_file(dir / "release.tar.gz");
  updater_test::Signer signer;
  const auto key = parse_public_key(signer.public_key());
  const auto sig = parse_signature(signer.sign(archive));

  double verify_ms = 0, extract_ms = 0, replace_ms = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    verify(archive, sig, key);
    verify_ms += ms_since(t);
    t = Clock::now();
    std::string out = extract_executable(archive, "lunvar", 1ull << 30);
    extract_ms += ms_since(t);
    t = Clock::now();
    replace_file(dir / "target", out, 0755);
    replace_ms += ms_since(t);
  }
  std::printf("executable %zu MiB, archive %.1f MiB, %d rounds (mean)\n", mib, archive.size() / 1048576.0, rounds);
  std::printf("verify  %8.1f ms\nextract %8.1f ms\nreplace %8.1f ms\n", verify_ms / rounds, extract_ms / rounds,
              replace_ms / rounds);
  return 0;
}
