// WHATWG URL parsing of absolute URLs (no base URL).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::net {

enum class UrlError {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  Overflow,
};

// The human-readable text of an error ("empty host", "invalid port number", ...).
std::string_view describe(UrlError error);

struct Url {
  std::string scheme;  // lower case, without the ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised: domain in ASCII, dotted IPv4, "[v6]"
  std::optional<uint16_t> port;     // absent when not given or equal to the scheme's default
  bool opaque_path = false;
  std::vector<std::string> path;    // one element holding the whole path when opaque
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string href() const;
  std::string pathname() const;
};

using UrlResult = std::variant<Url, UrlError>;

UrlResult parse_url(std::string_view input);

// Domain to ASCII as the URL Standard defines it (UTS #46, non-transitional, no STD3 rules,
// hyphens and DNS lengths not checked). Empty on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace shell::net
