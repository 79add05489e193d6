#pragma once
// Replaces a file in one step: the new bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over the target, then the folder is flushed too.
// A reader, or a crash, sees either the old file or the new one, never a mix.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace shell::services::updater {

// Throws UpdateError (the target then untouched, no temporary file left behind).
void replace_file(const std::string& target, std::string_view bytes, mode_t mode);

}  // namespace shell::services::updater
