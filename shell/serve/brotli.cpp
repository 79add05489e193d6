#include "shell/serve/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace shell::serve {

std::optional<std::vector<std::uint8_t>> brotli_decode(const unsigned char* data, std::size_t length) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // Starts at the stored length and grows; text assets are three to four times larger.
  std::vector<std::uint8_t> out(std::max<std::size_t>(length, 4096));
  const std::uint8_t* next_in = data;
  std::size_t avail_in = length;
  std::size_t produced = 0;
  for (;;) {
    std::uint8_t* next_out = out.data() + produced;
    std::size_t avail_out = out.size() - produced;
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = out.size() - avail_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::vector<std::uint8_t> brotli_encode(std::span<const std::uint8_t> content, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(), content.data(), &size,
                             out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace shell::serve
