#pragma once
// The start page served with the family its font stack is drawn with put first, worked out on a
// thread while the window and the web engine start (fontconfig's lookups of a long stack take
// some milliseconds), so the engine's first lookup of each size and weight finds a font.
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace shell::fonts {

class StartPageFonts {
 public:
  StartPageFonts();

  // Works out the family for the stack `page` declares (see declared_font_stack), with the
  // process's fontconfig configuration, at the toolkit's regular, medium, semibold and bold
  // weights. Blocking: run it once, on a thread of its own.
  void resolve(std::string_view page, bool system_keywords_as_written);

  // Whether resolve() is done, so apply() gives its answer at once.
  bool ready() const;

  // `page` with that family first in its stack; as it is when there is none, or when resolve()
  // is not done within `wait` (fontconfig may be scanning fonts anew), since the interface
  // takes the stack as the page has it either way.
  std::string apply(std::string_view page, std::chrono::milliseconds wait) const;

 private:
  struct Choice {
    std::string stack, family;
  };
  std::promise<std::optional<Choice>> promise_;
  std::shared_future<std::optional<Choice>> choice_;
};

}  // namespace shell::fonts
