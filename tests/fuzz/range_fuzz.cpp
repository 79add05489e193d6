// The "range" header against a file size taken from the input's first eight bytes; an
// answer never reaches past the end of the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/serve/range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t file_size = 0;
  std::size_t head = size < 8 ? size : 8;
  std::memcpy(&file_size, data, head);
  if (data[0] & 1) file_size %= 1 << 20;  // small files too, not only huge ones
  std::string_view header(reinterpret_cast<const char*>(data) + head, size - head);
  using namespace shell::serve;
  auto r = parse_range(header, file_size);
  if (r.kind == RangeKind::satisfiable && (r.range.first > r.range.last || r.range.last >= file_size)) std::abort();
  auto answer = decide_local_file(FileOpen::ok, file_size, header);
  if (answer.offset > file_size || answer.length > file_size - answer.offset) std::abort();
  return 0;
}
