#include "host/local_file_commands.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <variant>

#include "host/whole_file.h"
#include "shell/core/app.h"
#include "shell/core/system_error.h"

namespace host {

namespace {

// Large files and their replies take tens of megabytes of fresh memory; faulting it in as huge
// pages instead of 4 KiB ones saves most of the time spent before the bytes are written.
void prefer_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (size < 4 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct ByteText {
  std::array<std::array<char, 4>, 256> text{};  // "255," etc.
  std::array<std::uint8_t, 256> length{};
  ByteText() {
    for (int b = 0; b < 256; ++b) {
      std::string s = std::to_string(b) + ",";
      std::memcpy(text[b].data(), s.data(), s.size());
      length[b] = static_cast<std::uint8_t>(s.size());
    }
  }
};

}  // namespace

std::string encode_byte_array(std::span<const std::uint8_t> bytes) {
  static const ByteText table;
  // Exact length first, so the text is written once into memory of its final size.
  std::size_t length = bytes.empty() ? 2 : 1 + bytes.size();  // brackets, commas but the last
  for (std::uint8_t b : bytes) length += table.length[b] - 1u;
  // Three spare bytes: the last four-byte copy may reach past the closing bracket.
  std::string out;
  out.reserve(length + 3);
  prefer_huge_pages(out.data(), out.capacity());
  out.resize(length + 3);
  char* p = out.data();
  *p++ = '[';
  for (std::uint8_t b : bytes) {
    std::memcpy(p, table.text[b].data(), 4);  // copy all four, advance by the real length
    p += table.length[b];
  }
  if (!bytes.empty()) --p;  // the last comma
  *p++ = ']';
  out.resize(length);
  return out;
}

shell::Operation read_local_file_command() {
  return shell::async_op([](shell::Call& call) -> shell::Json {
    std::string path = call.string_arg("path");
    FileBytes file = read_whole_file_blocking(call.app->runtime(), path);
    if (file.error) throw shell::CommandError("Failed to read file: " + *file.error);
    std::string_view bytes = file.bytes.view();
    call.responder.send(shell::Reply::raw_success(
        encode_byte_array({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})));
    return nullptr;
  });
}

shell::Operation file_size_command() {
  return shell::async_op([](shell::Call& call) -> shell::Json {
    std::string path = call.string_arg("path");
    using Size = std::variant<std::uint64_t, shell::SystemError>;
    auto result = shell::wait_blocking(call.app->runtime(), [path]() -> Size {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) return shell::SystemError::last();
      return static_cast<std::uint64_t>(st.st_size);
    }, Size(shell::SystemError::custom(shell::kBackgroundTaskFailed)));
    if (auto* err = std::get_if<shell::SystemError>(&result))
      throw shell::CommandError("Failed to stat " + path + ": " + err->to_string());
    return std::get<std::uint64_t>(result);
  });
}

}  // namespace host
