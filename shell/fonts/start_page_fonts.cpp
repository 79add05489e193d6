/*
 * Passes a start page's font choice from the thread that works it out to its readers, through a
 * promise and a shared future. resolve() fulfils the promise and may run only once; ready() and
 * apply() just look at the future, so they may be called before it finishes.
 */
#include "shell/fonts/start_page_fonts.h"

#include <vector>

#include "shell/fonts/engine_font.h"

namespace shell::fonts {

StartPageFonts::StartPageFonts() : choice_(promise_.get_future().share()) {}

void StartPageFonts::resolve(std::string_view page, bool system_keywords_as_written) {
  std::optional<Choice> choice;
  try {
    if (auto stack = declared_font_stack(page)) {
      if (auto families = parse_font_families(*stack)) {
        FontconfigMatcher matcher;
        if (auto family = family_drawn_first(*families, {400, 500, 600, 700}, matcher, system_keywords_as_written))
          choice = Choice{std::move(*stack), std::move(*family)};
      }
    }
  } catch (...) {
    // Served as it is.
  }
  // This stands outside the try block so that waiting readers are released, with an empty choice,
  // even after an exception.
  promise_.set_value(std::move(choice));
}

bool StartPageFonts::ready() const { return choice_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

std::string StartPageFonts::apply(std::string_view page, std::chrono::milliseconds wait) const {
  if (choice_.wait_for(wait) != std::future_status::ready) return std::string(page);
  const auto& choice = choice_.get();
  return choice ? with_family_first(page, choice->stack, choice->family) : std::string(page);
}

}  // namespace shell::fonts
