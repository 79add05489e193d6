// The URL parser on any text: a parsed address prints to an address that parses again.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "shell/net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = shell::net::parse_url(input);
  if (auto* url = std::get_if<shell::net::Url>(&parsed)) {
    std::string href = url->href();
    (void)url->pathname();
    if (!std::holds_alternative<shell::net::Url>(shell::net::parse_url(href))) std::abort();
  }
  return 0;
}
