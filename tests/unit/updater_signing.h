// Minisign keys and signatures made for a test run with the minisign tool, and small
// file helpers shared by the updater's tests.
#pragma once

#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace updater_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

inline std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("bad base64 in a test");
  out.resize(len);
  return out;
}

inline void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lunvar-updater-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A key pair without a password, made in its own folder.
class Signer {
 public:
  Signer() {
    run(std::string(MINISIGN_EXECUTABLE) + " -G -W -p '" + dir_ / "key.pub" + "' -s '" + dir_ / "key.sec" +
        "' </dev/null >/dev/null 2>&1");
  }
  // The base64 of the whole public-key file, as the build setting carries it.
  std::string public_key() const { return base64(read_file(dir_ / "key.pub")); }

  // A release's signature as the release steps make it: its trusted comment names the
  // version the manifest offers it as.
  std::string sign_release(std::string_view archive, const std::string& version) const {
    return sign(archive, false, "version:" + version + " file:lunvar.tar.gz");
  }

  // The base64 of the whole .minisig file for `data`; "ED" unless `legacy`.
  std::string sign(std::string_view data, bool legacy = false, const std::string& comment = "release") const {
    const std::string file = dir_ / ("data" + std::to_string(++count_));
    write_file(file, data);
    run(std::string(MINISIGN_EXECUTABLE) + " -S" + (legacy ? " -l" : "") + " -s '" + dir_ / "key.sec" + "' -m '" +
        file + "' -x '" + file + ".minisig' -t '" + comment + "' </dev/null >/dev/null 2>&1");
    return base64(read_file(file + ".minisig"));
  }

 private:
  TempDir dir_;
  mutable int count_ = 0;
};

// The lines of a base64 file and back, for editing a signature or a key in a test.
inline std::vector<std::string> lines(const std::string& base64_file) {
  std::vector<std::string> out;
  std::stringstream ss(unbase64(base64_file));
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

inline std::string from_lines(const std::vector<std::string>& ls) {
  std::string text;
  for (const auto& l : ls) text += l + "\n";
  return base64(text);
}

}  // namespace updater_test
