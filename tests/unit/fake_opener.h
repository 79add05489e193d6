#pragma once
// A stand-in for xdg-open, first on PATH while the object lives, that records its arguments
// one per line in a file.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

class FakeOpener {
 public:
  explicit FakeOpener(const std::filesystem::path& dir) : record_(dir / "record") {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "bin");
    const std::string rec = record_.string();
    std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << rec
                                            << ".tmp' && /bin/mv '" << rec << ".tmp' '" << rec << "'\n";
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (dir / "bin").c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", saved_path_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  const std::filesystem::path& record() const { return record_; }

  // What the tool was started with; empty when it did not start within two seconds.
  std::string recorded() const {
    for (int i = 0; i < 200 && !std::filesystem::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string saved_path_ = getenv("PATH") ? getenv("PATH") : "";
  std::filesystem::path record_;
};
