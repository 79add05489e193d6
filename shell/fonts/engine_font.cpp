/*
 * Works out which installed family draws a CSS font stack and puts it ahead of that stack in a
 * page. The declared stack is split by parse_font_families, and family_drawn_first asks a matcher
 * about the names in order, at every given weight, until one is found. The fontconfig matcher
 * substitutes a pattern, takes the best match and refuses it when the file is unreadable or the
 * name is too loosely bound. The winner is quoted by css_string, parsed back and matched again
 * before it is returned. Doubt along the way gives nullopt, meaning no family to put first.
 */
#include "shell/fonts/engine_font.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace shell::fonts {

namespace {

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The caller must have checked that c is a hex digit. Setting bit 0x20 folds capitals onto small
// letters: 'F' is 0x46, becomes 0x66 and gives 15.
std::uint32_t hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Zero, surrogates and values past U+10FFFF become U+FFFD, so the output stays well-formed. U+00E9
// takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F)), out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// One escape after its backslash (CSS Syntax 4.3.7), at `i`; false at the end of the input.
bool read_escape(std::string_view css, std::size_t& i, std::string& out) {
  if (i >= css.size()) return false;
  // Anything but a hex digit stands for itself. One byte is copied; the rest of a multi-byte
  // character follows as ordinary text in the caller's loop.
  if (!std::isxdigit(static_cast<unsigned char>(css[i]))) {
    out += css[i++];
    return true;
  }
  std::uint32_t cp = 0;
  // Six digits fill at most 24 bits, so cp cannot overflow before append_utf8 checks its range.
  for (int n = 0; n < 6 && i < css.size() && std::isxdigit(static_cast<unsigned char>(css[i])); ++n, ++i)
    cp = cp * 16 + hex_value(css[i]);
  // One space after the digits belongs to the escape, so `\41 b` reads as `Ab`.
  if (i < css.size() && css_space(css[i])) ++i;
  append_utf8(out, cp);
  return true;
}

// Code points of UTF-8 text; a byte that starts no valid sequence counts as U+FFFD.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    std::uint32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    // For a bad lead byte extra is -1 and the test stops before the addition. A sequence cut off
    // by the end of the text fails too, which keeps text[i + k] in bounds.
    bool valid = extra >= 0 && i + extra < text.size() + (extra == 0);
    for (int k = 1; valid && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      valid = (c >> 6) == 0x2;
      cp = cp << 6 | (c & 0x3F);
    }
    if (!valid) {
      // Moving on by one byte gives the next one its own chance to start a sequence: a cut-off E2
      // 82 yields two U+FFFD.
      out.push_back(0xFFFD), ++i;
      continue;
    }
    out.push_back(cp), i += extra + 1;
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether this rule knows how the engine looks `family` up (see family_drawn_first).
bool known_lookup(const std::string& family, bool system_keywords_as_written) {
  const std::string name = lower(family);
  // False makes family_drawn_first give up on the whole stack, not skip the name, because this
  // family might be the one drawn.
  if (name.starts_with("-webkit-")) return false;
  static constexpr std::array<std::string_view, 6> retried{"arial", "helvetica", "times", "times new roman", "courier",
                                                          "courier new"};
  if (std::find(retried.begin(), retried.end(), name) != retried.end()) return false;
  static constexpr std::array<std::string_view, 5> system{"system-ui", "ui-sans-serif", "-apple-system",
                                                         "-apple-system-font", "system-font"};
  if (std::find(system.begin(), system.end(), name) != system.end()) return system_keywords_as_written;
  return true;
}

// The engine's style mapping of CSS weights onto fontconfig's scale, between its fixed points.
int fontconfig_weight(int css) {
  static constexpr std::array<std::pair<int, int>, 10> points{{{100, FC_WEIGHT_THIN}, {200, FC_WEIGHT_EXTRALIGHT},
      {300, FC_WEIGHT_LIGHT}, {400, FC_WEIGHT_REGULAR}, {500, FC_WEIGHT_MEDIUM}, {600, FC_WEIGHT_DEMIBOLD},
      {700, FC_WEIGHT_BOLD}, {800, FC_WEIGHT_EXTRABOLD}, {900, FC_WEIGHT_BLACK}, {1000, FC_WEIGHT_EXTRABLACK}}};
  if (css <= points.front().first) return points.front().second;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [x1, y1] = points[i];
    if (css >= x1) continue;
    const auto [x0, y0] = points[i - 1];
    // Doubling both sides and adding the interval's width rounds to the nearest integer. With
    // regular at 80 and medium at 100, weight 403 gives (3 * 20 * 2 + 100) / 200 = 1, so 81.
    return y0 + ((css - x0) * (y1 - y0) * 2 + (x1 - x0)) / ((x1 - x0) * 2);  // rounded
  }
  return points.back().second;
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// Values of one object are numbered from 0, and the loop ends at the first id without a string.
// The pattern keeps ownership of them, so they are copied out.
std::vector<std::string> strings_of(FcPattern* pattern, const char* object) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int id = 0; FcPatternGetString(pattern, object, id, &value) == FcResultMatch; ++id)
    out.emplace_back(reinterpret_cast<const char*>(value));
  return out;
}

// Whether the matched font's family is the one asked for or bound strongly to it: one of its
// names appears in the substituted pattern's families at or before the last strong one (all of
// them when none is strong). A binding of "same" takes its source's binding in substitution,
// so only strong and weak are left by then.
bool named_strongly(FcPattern* pattern, FcPattern* font) {
  const std::vector<std::string> names = strings_of(font, FC_FAMILY);
  std::vector<bool> strong;
  std::optional<std::size_t> first_named;
  FcValue value;
  FcValueBinding binding;
  for (int id = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, id, &value, &binding) == FcResultMatch; ++id) {
    strong.push_back(binding == FcValueBindingStrong);
    // The walk continues after the name is found, since the bindings behind it decide the result.
    if (first_named || value.type != FcTypeString) continue;
    for (const auto& name : names)
      if (FcStrCmpIgnoreCase(value.u.s, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) first_named = id;
  }
  if (!first_named) return false;
  const auto strong_from = [&](std::size_t from, std::size_t to) {
    return std::find(strong.begin() + from, strong.begin() + to, true) != strong.begin() + to;
  };
  // Take families A weak, B strong, C weak. A and B have a strong name at or after them and pass;
  // C has strong names only before it and fails. With no strong name, any position passes.
  return strong_from(*first_named, strong.size()) || !strong_from(0, *first_named);
}

// The path under the configuration's sysroot is tried first, then the path exactly as fontconfig
// reported it.
bool readable(FcConfig* config, const char* file) {
  if (const FcChar8* root = FcConfigGetSysRoot(config); root && *root)
    if (::access((reinterpret_cast<const char*>(root) + std::string(file)).c_str(), R_OK) == 0) return true;
  return ::access(file, R_OK) == 0;
}

// The file, index and drawing options of a matched font, as text to compare.
std::string face_of(FcPattern* font) {
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_EMBOLDEN, FC_MATRIX,
                                          FC_ANTIALIAS, FC_HINTING, FC_HINT_STYLE, FC_AUTOHINT, FC_RGBA, FC_LCD_FILTER,
                                          FC_EMBEDDED_BITMAP, FC_VARIABLE, FC_FONT_VARIATIONS, nullptr);
  // The filtered copy holds only the listed objects, so differences in other properties do not
  // make two faces unequal.
  Pattern filtered(FcPatternFilter(font, objects));
  FcObjectSetDestroy(objects);
  FcChar8* text = filtered ? FcNameUnparse(filtered.get()) : nullptr;
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  // FcNameUnparse hands over allocated memory; free also accepts the null left when filtering
  // failed.
  std::free(text);
  return out;
}

}  // namespace

// An empty item is refused, so an empty input, `a,` and `a,,b` give nothing, while a quoted `''`
// gives an empty name. `'A  B', c  d` gives `A  B` and `c d`.
std::optional<std::vector<std::string>> parse_font_families(std::string_view css) {
  std::vector<std::string> families;
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < css.size() && css_space(css[i])) ++i;
  };
  while (true) {
    skip_space();
    std::string name;
    if (i < css.size() && (css[i] == '\'' || css[i] == '"')) {
      const char quote = css[i++];
      while (true) {
        if (i >= css.size() || css[i] == '\n') return std::nullopt;
        const char c = css[i++];
        if (c == quote) break;
        if (c != '\\') {
          name += c;
        } else if (i < css.size() && css[i] == '\n') {
          // A backslash before a newline continues the string and adds nothing to the name.
          ++i;
        } else if (!read_escape(css, i, name)) {
          return std::nullopt;
        }
      }
      skip_space();
    } else {
      // Words of identifiers, each space between them written as one.
      bool pending_space = false;
      while (i < css.size() && css[i] != ',') {
        const char c = css[i];
        if (css_space(c)) {
          // The space is only noted, and written once another word follows, so runs shrink to one
          // and space before a comma vanishes.
          pending_space = !name.empty(), ++i;
          continue;
        }
        // An escaped one of these does not get here, because read_escape consumes it along with
        // its backslash.
        if (c == '\'' || c == '"' || c == ';' || c == '{' || c == '}' || c == '(' || c == ')') return std::nullopt;
        if (pending_space) name += ' ', pending_space = false;
        ++i;
        if (c != '\\') name += c;
        else if (!read_escape(css, i, name)) return std::nullopt;
      }
      if (name.empty()) return std::nullopt;
    }
    families.push_back(std::move(name));
    if (i >= css.size()) return families;
    // Only a quoted name can stop short of a comma, as in `'A' b`.
    if (css[i] != ',') return std::nullopt;
    ++i;
  }
}

std::string css_string(std::string_view family) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (std::uint32_t cp : code_points(family)) {
    if (cp >= 0x20 && cp < 0x7F && cp != '\'' && cp != '"' && cp != '\\' && cp != '<' && cp != '>' && cp != '&') {
      out += char(cp);
      continue;
    }
    std::string hex;
    // The hex.empty() test makes zero produce one digit instead of none.
    for (std::uint32_t v = cp; v || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    // The space ends the escape: `a"b` becomes `a\22 b`, and without it the reader would take
    // `22b` as one code point.
    out += '\\' + hex + ' ';
  }
  return out + "'";
}

// The matcher holds its own reference until destruction. For a null config, FcInit loads the
// default one before the current configuration is referenced; should that fail, config_ stays null
// and match() finds nothing.
FontconfigMatcher::FontconfigMatcher(FcConfig* config) : config_(config ? FcConfigReference(config) : nullptr) {
  if (!config_) {
    FcInit();
    config_ = FcConfigReference(nullptr);
  }
}

FontconfigMatcher::~FontconfigMatcher() {
  if (config_) FcConfigDestroy(config_);
}

std::optional<MatchedFace> FontconfigMatcher::match(const std::string& family, int weight) {
  if (!config_) return std::nullopt;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, fontconfig_weight(weight));
  FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // The configuration's rules run before the defaults fill what is still unset, and FcFontMatch
  // relies on both. named_strongly later reads the families of this same substituted pattern.
  FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  Pattern font(FcFontMatch(config_, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!font || FcPatternGetString(font.get(), FC_FILE, 0, &file) != FcResultMatch ||
      !readable(config_, reinterpret_cast<const char*>(file)) || !named_strongly(pattern.get(), font.get()))
    return std::nullopt;
  const auto names = strings_of(font.get(), FC_FAMILY);
  if (names.empty()) return std::nullopt;
  // The face's own first name is returned, which differs from `family` when an alias led to it.
  return MatchedFace{names.front(), face_of(font.get())};
}

std::optional<std::string> family_drawn_first(const std::vector<std::string>& stack, const std::vector<int>& weights,
                                              FamilyMatcher& matcher, bool system_keywords_as_written) {
  if (weights.empty()) return std::nullopt;
  for (std::size_t index = 0; index < stack.size(); ++index) {
    const std::string& family = stack[index];
    if (!known_lookup(family, system_keywords_as_written)) return std::nullopt;
    std::vector<std::optional<MatchedFace>> faces;
    for (int weight : weights) faces.push_back(matcher.match(family, weight));
    const auto found = std::count_if(faces.begin(), faces.end(), [](const auto& f) { return f.has_value(); });
    // With no face at any weight the engine passes over this name, so the next one is tried.
    if (found == 0) continue;
    // Taken at some weights and not others: the stack is drawn in more than one family.
    if (found != std::ssize(faces)) return std::nullopt;
    const std::string drawn = faces.front()->family;
    // The stack already leads with the drawn family, so there is nothing to gain. A first name
    // that is an alias for another family goes on.
    if (index == 0 && lower(drawn) == lower(family)) return std::nullopt;
    // The family as the engine will read it from the page, asked for by name: the same faces.
    const std::string css = css_string(drawn);
    // Parsing the quoted form back tests the name the page will really carry. Each weight must
    // then give the same family and an equal face; a different file at 700 alone is enough to
    // leave the stack as it is.
    const auto parsed = parse_font_families(css);
    if (!parsed || parsed->size() != 1) return std::nullopt;
    for (std::size_t i = 0; i < weights.size(); ++i)
      if (faces[i]->family != drawn || matcher.match(parsed->front(), weights[i]) != faces[i]) return std::nullopt;
    return css;
  }
  return std::nullopt;
}

std::optional<std::string> declared_font_stack(std::string_view html) {
  static constexpr std::string_view kOpen = R"(<meta name="weft-font-stack" content=")";
  // This is a text search, not HTML parsing: the tag must be spelled exactly so, spacing and
  // attribute order included, and the first occurrence counts.
  const auto start = html.find(kOpen);
  if (start == std::string_view::npos) return std::nullopt;
  const auto content = start + kOpen.size();
  const auto end = html.find('"', content);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view stack = html.substr(content, end - content);
  // A character reference in the attribute would make its text differ from the style rules, and
  // with_family_first needs identical text.
  if (stack.empty() || stack.find_first_of("<>&") != std::string_view::npos) return std::nullopt;
  return std::string(stack);
}

std::string with_family_first(std::string_view html, std::string_view stack, std::string_view css_family) {
  // An empty stack would be found everywhere without moving `at` forward, and the loop would not
  // end.
  if (stack.empty()) return std::string(html);
  std::string out;
  out.reserve(html.size() + 4 * (css_family.size() + 2));
  for (std::size_t at = 0;;) {
    const auto found = html.find(stack, at);
    if (found == std::string_view::npos) {
      out += html.substr(at);
      return out;
    }
    out += html.substr(at, found - at);
    out += css_family;
    out += ", ";
    out += stack;
    // The search resumes past the stack, in html and not in out, so inserted text is not searched.
    // With stack `S` and family `'F'`, `x:S;y:S` becomes `x:'F', S;y:'F', S`.
    at = found + stack.size();
  }
}

}  // namespace shell::fonts
