#pragma once
// A scratch HOME with its own XDG folders, kept for the life of the object and removed
// afterwards; the toolkit and the programs started meanwhile inherit it.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace e2e {

class TempHome {
 public:
  // `prefix` names the folder under the temporary directory, so a leftover shows its test.
  explicit TempHome(const std::string& prefix = "lunvar-e2e") {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    dir_ = mkdtemp(tmpl.data());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      std::string sub = dir_;
      if (std::string(name) != "HOME") sub.append("/").append(name);
      fs::create_directories(sub);
      setenv(name, sub.c_str(), 1);
    }
    // The web process may still write its shader cache while the folder goes away.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& dir() const { return dir_; }
  std::string config_home() const { return dir_ + "/XDG_CONFIG_HOME"; }

 private:
  std::string dir_;
};

}  // namespace e2e
