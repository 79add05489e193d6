// assetgen <folder> <out-dir> <name>
//
// Compresses every file under <folder> into one brotli stream, lays the streams out in
// <out-dir>/<name>.bin in perfect-hash slot order, and writes <name>.cpp (the lookup table,
// pulling the blob in with .incbin) and <name>.h (declaring `const AssetIndex& <name>()`).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/serve/brotli.h"
#include "shell/serve/perfect_hash.h"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  fs::path path;
  std::vector<std::uint8_t> stream;
  std::size_t raw_size = 0;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view content) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

// Octal escapes for anything unusual keep the literal unambiguous whatever follows.
std::string c_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == ' ') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool is_identifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::vector<File> collect(const fs::path& root) {
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    if (!entry.is_regular_file()) continue;
    File f;
    f.key = "/";
    f.key += fs::relative(entry.path(), root).generic_string();
    f.path = entry.path();
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return files;
}

void compress_all(std::vector<File>& files) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto raw = read_file(files[i].path);
      files[i].raw_size = raw.size();
      files[i].stream = shell::serve::brotli_encode(raw);
    }
  };
  // The largest files dominate, so start them first.
  std::stable_sort(files.begin(), files.end(),
                   [](const File& a, const File& b) { return fs::file_size(a.path) > fs::file_size(b.path); });
  std::vector<std::thread> workers;
  const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::exception_ptr> errors(count);
  for (unsigned t = 0; t < count; ++t) {
    workers.emplace_back([&, t] {
      try {
        work();
      } catch (...) {
        errors[t] = std::current_exception();
        next = files.size();
      }
    });
  }
  for (auto& w : workers) w.join();
  for (auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
}

int run(const fs::path& root, const fs::path& out_dir, const std::string& name) {
  if (!is_identifier(name)) throw std::runtime_error("not an identifier: " + name);
  std::vector<File> files = collect(root);
  if (std::none_of(files.begin(), files.end(), [](const File& f) { return f.key == "/index.html"; })) {
    throw std::runtime_error(root.string() + " has no index.html");
  }
  compress_all(files);

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const auto hash = shell::serve::build_perfect_hash(keys);
  std::vector<const File*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[hash.slot_of[i]] = &files[i];

  std::string blob;
  std::ostringstream entries;
  std::size_t stored = 0, raw = 0;
  for (const File* f : by_slot) {
    if (f->stream.size() > std::numeric_limits<std::uint32_t>::max() || blob.size() > (1ull << 31)) {
      throw std::runtime_error("interface too large to embed");
    }
    entries << "    {" << c_string(f->key) << ", " << f->key.size() << ", " << name << "_blob + " << blob.size()
            << ", " << f->stream.size() << "},\n";
    blob.append(reinterpret_cast<const char*>(f->stream.data()), f->stream.size());
    stored += f->stream.size();
    raw += f->raw_size;
  }

  const fs::path bin = fs::absolute(out_dir / (name + ".bin"));
  std::string bin_path;
  for (char c : bin.string()) {
    if (c == '"' || c == '\\') bin_path += '\\';
    bin_path += c;
  }

  std::ostringstream cpp;
  cpp << "// Generated by assetgen from " << root.string() << "; do not edit.\n"
      << "// " << files.size() << " files, " << stored << " bytes stored, " << raw << " bytes decompressed.\n"
      << "#include \"" << name << ".h\"\n\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << name << "_blob[];\n"
      << "__asm__(\".section .rodata\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".hidden " << name << "_blob\\n\"\n"
      << "        \".globl " << name << "_blob\\n\"\n"
      << "        \".type " << name << "_blob, @object\\n\"\n"
      << "        \"" << name << "_blob:\\n\"\n"
      << "        \".incbin \\\"" << bin_path << "\\\"\\n\"\n"
      << "        \".size " << name << "_blob, " << blob.size() << "\\n\"\n"
      << "        \".previous\\n\");\n\n"
      << "namespace {\n\n"
      << "const shell::serve::AssetEntry entries[] = {\n"
      << entries.str() << (files.empty() ? "    {nullptr, 0, nullptr, 0},\n" : "") << "};\n\n"
      << "const std::uint32_t displacements[] = {";
  for (std::size_t i = 0; i < hash.displacements.size(); ++i) cpp << (i ? ", " : "") << hash.displacements[i];
  cpp << (hash.displacements.empty() ? "0" : "") << "};\n\n"
      << "const shell::serve::AssetIndex index = {" << hash.hash_key << "ULL, displacements, "
      << hash.displacements.size() / 2 << ", entries, " << files.size() << "};\n\n"
      << "}  // namespace\n\n"
      << "const shell::serve::AssetIndex& " << name << "() { return index; }\n";

  std::ostringstream h;
  h << "// Generated by assetgen; do not edit.\n#pragma once\n#include \"shell/serve/asset_index.h\"\n\n"
    << "// The embedded files of " << root.filename().string() << ", read-only, safe from any thread.\n"
    << "const shell::serve::AssetIndex& " << name << "();\n";

  fs::create_directories(out_dir);
  write_file(bin, blob);
  write_file(out_dir / (name + ".h"), h.str());
  write_file(out_dir / (name + ".cpp"), cpp.str());
  std::cout << "assetgen: " << files.size() << " files, " << stored << " bytes stored, " << raw
            << " bytes decompressed\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: assetgen <folder> <out-dir> <name>\n";
    return 2;
  }
  try {
    return run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "assetgen: " << e.what() << "\n";
    return 1;
  }
}
