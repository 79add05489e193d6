#pragma once
// The one error type of the updater's pieces; its text is what the page is told.
#include <stdexcept>
#include <string>

namespace shell::services::updater {

struct UpdateError : std::runtime_error {
  explicit UpdateError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace shell::services::updater
