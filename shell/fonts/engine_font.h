#pragma once
// Which installed family the web engine draws a CSS font stack with, worked out as the engine
// works it out, so a page can be served with that family first: the engine looks each family
// of a stack up once per size and weight it lays text out in, and on a machine without the
// stack's first families every one of those lookups fails at the same cost as one that finds
// a font (about a millisecond each, in the web process, before the first frame).
#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::fonts {

// The family names of a CSS font-family value, in order: quoted names unescaped, unquoted ones
// with their words joined by one space. Nothing for a value that is not a family list.
std::optional<std::vector<std::string>> parse_font_families(std::string_view css);

// `family` as a CSS string: quoted, with every character that could end the string, the style
// element or the attribute holding it written as an escape.
std::string css_string(std::string_view family);

// A family name's lookup: the face found and the name of its family.
struct MatchedFace {
  std::string family;  // the face's own (first) family name
  std::string face;    // what tells two faces apart: file, index and the options drawn with
  bool operator==(const MatchedFace&) const = default;
};

class FamilyMatcher {
 public:
  virtual ~FamilyMatcher() = default;
  // The face the engine takes for `family` at `weight` (CSS 1-1000, upright, normal width), or
  // nothing when it goes on to the stack's next family.
  virtual std::optional<MatchedFace> match(const std::string& family, int weight) = 0;
};

// The engine's lookup in fontconfig: the family's pattern after the configuration's
// substitutions, its best match, taken only when the match is readable and one of its family
// names is the family asked for or an alias the configuration binds strongly to it, at or
// before the last strongly bound name (a generic such as sans-serif is strong itself, after
// the names it prefers); anything else is a substitute the engine refuses, so that the page's
// next family is tried instead.
class FontconfigMatcher final : public FamilyMatcher {
 public:
  // `config`: nullptr for the process's current configuration, the engine's own.
  explicit FontconfigMatcher(FcConfig* config = nullptr);
  ~FontconfigMatcher() override;
  std::optional<MatchedFace> match(const std::string& family, int weight) override;

 private:
  FcConfig* config_;
};

// The one family `stack` is drawn with at each of `weights`, as a CSS string, when drawing that
// family first changes nothing: the first family in order the engine takes (as `matcher` says)
// gives one family at every weight, and asking for that family by name gives the same faces.
// Nothing otherwise, nor when that family is the stack's first already, nor when the stack
// reaches, before its drawn family, a name whose lookup this rule
// does not know for the engine: `-webkit-` names, names the engine retries under another name
// when missing (Arial, Helvetica, Times, Courier...), and, unless `system_keywords_as_written`
// (WebKitGTK 2.50 hands them to fontconfig as written, which knows system-ui as a generic),
// the system-font keywords, which other versions give the desktop's interface font for.
std::optional<std::string> family_drawn_first(const std::vector<std::string>& stack, const std::vector<int>& weights,
                                              FamilyMatcher& matcher, bool system_keywords_as_written);

// A start page that declares the font stack of its text in `<meta name="weft-font-stack"
// content="...">` (the content as it appears in the page's style rules, without `"`, `&`,
// `<` or `>`): that stack, or nothing.
std::optional<std::string> declared_font_stack(std::string_view html);

// `html` with `css_family` put first wherever `stack` appears in it.
std::string with_family_first(std::string_view html, std::string_view stack, std::string_view css_family);

}  // namespace shell::fonts
