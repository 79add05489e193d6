#include "shell/core/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace shell {
namespace {

class Reader {
 public:
  Reader(std::string_view text, std::size_t max_depth)
      : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

  std::variant<Json, JsonTextError> read() {
    if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;  // as the JSON type allows
    Json out;
    if (!value(out, 1)) return error_;
    space();
    if (p_ != end_) return JsonTextError::syntax;
    return out;
  }

 private:
  bool fail(JsonTextError e = JsonTextError::syntax) {
    error_ = e;
    return false;
  }

  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(Json& out, std::size_t depth) {
    space();
    if (p_ == end_) return fail();
    switch (*p_) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': return word("true", out, true);
      case 'f': return word("false", out, false);
      case 'n': return word("null", out, nullptr);
      default: return number(out);
    }
  }

  template <typename T>
  bool word(std::string_view w, Json& out, T v) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return fail();
    p_ += w.size();
    out = v;
    return true;
  }

  bool object(Json& out, std::size_t depth) {
    if (depth > max_depth_) return fail(JsonTextError::too_deep);
    ++p_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    space();
    if (p_ < end_ && *p_ == '}') return ++p_, true;
    for (;;) {
      space();
      if (p_ == end_ || *p_ != '"') return fail();
      std::string key;
      if (!string(key)) return false;
      space();
      if (p_ == end_ || *p_ != ':') return fail();
      ++p_;
      Json v;
      if (!value(v, depth + 1)) return false;
      members[std::move(key)] = std::move(v);  // a repeated key: the last one counts
      space();
      if (p_ == end_) return fail();
      if (*p_ == '}') return ++p_, true;
      if (*p_++ != ',') return fail();
    }
  }

  bool array(Json& out, std::size_t depth) {
    if (depth > max_depth_) return fail(JsonTextError::too_deep);
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    space();
    if (p_ < end_ && *p_ == ']') return ++p_, true;
    for (;;) {
      items.emplace_back();
      if (!value(items.back(), depth + 1)) return false;
      space();
      if (p_ == end_) return fail();
      if (*p_ == ']') return ++p_, true;
      if (*p_++ != ',') return fail();
    }
  }

  // Length of the well-formed UTF-8 sequence at p_, or 0.
  std::size_t utf8_length() const {
    auto at = [&](std::ptrdiff_t i) { return p_ + i < end_ ? static_cast<unsigned char>(p_[i]) : 0u; };
    auto cont = [&](std::ptrdiff_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(i) >= lo && at(i) <= hi; };
    unsigned c = at(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= c - '0';
      else if (c >= 'a' && c <= 'f') out |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') out |= c - 'A' + 10;
      else return false;
    }
    return true;
  }

  static void append_utf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | cp >> 6);
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | cp >> 12);
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | cp >> 18);
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& s) {
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"': s += '"'; return true;
      case '\\': s += '\\'; return true;
      case '/': s += '/'; return true;
      case 'b': s += '\b'; return true;
      case 'f': s += '\f'; return true;
      case 'n': s += '\n'; return true;
      case 'r': s += '\r'; return true;
      case 't': s += '\t'; return true;
      case 'u': {
        unsigned cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          unsigned low;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(s, cp);
        return true;
      }
      default: return false;
    }
  }

  bool string(std::string& s) {
    ++p_;  // the opening quote
    for (;;) {
      const char* run = p_;
      while (p_ < end_) {
        // Eight bytes at a time while none is a quote, a backslash, a control or a non-ASCII byte.
        while (end_ - p_ >= 8) {
          std::uint64_t w;
          std::memcpy(&w, p_, 8);
          constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
          auto has_zero = [&](std::uint64_t x) { return (x - ones) & ~x; };
          if ((has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w) | w) & highs) break;
          p_ += 8;
        }
        if (p_ == end_) break;
        auto c = static_cast<unsigned char>(*p_);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
          ++p_;
        } else if (c >= 0x80) {
          std::size_t n = utf8_length();
          if (n == 0) return fail();
          p_ += n;
        } else {
          break;
        }
      }
      s.append(run, p_);
      if (p_ == end_) return fail();
      char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || !escape(s)) return fail();  // a control character, or a bad escape
    }
  }

  bool number(Json& out) {
    const char* start = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return fail();
    if (*p_ == '0') ++p_;
    else while (digit()) ++p_;
    bool integer = true, negative_exponent = false;
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (!digit()) return fail();
      while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negative_exponent = *p_++ == '-';
      if (!digit()) return fail();
      while (digit()) ++p_;
    }
    if (integer) {
      if (negative) {
        std::int64_t v;
        if (std::from_chars(start, p_, v).ec == std::errc()) return out = v, true;
      } else {
        std::uint64_t v;
        if (std::from_chars(start, p_, v).ec == std::errc()) return out = v, true;
      }
      // Too large for an integer: a double, as the JSON type reads it.
    }
    double d;
    auto [at, ec] = std::from_chars(start, p_, d);
    if (ec == std::errc::result_out_of_range) {
      if (!negative_exponent) return fail();  // beyond any double, which the JSON type refuses
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || at != p_ || !std::isfinite(d)) {
      return fail();
    }
    out = d;
    return true;
  }

  const char* p_;
  const char* end_;
  std::size_t max_depth_;
  JsonTextError error_ = JsonTextError::syntax;
};

}  // namespace

std::variant<Json, JsonTextError> parse_json_text(std::string_view text, std::size_t max_depth) {
  return Reader(text, max_depth).read();
}

}  // namespace shell
