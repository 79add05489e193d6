#pragma once
// A GInputStream over a BodyReader, so a scheme answer can be streamed in chunks.
#include <gio/gio.h>

#include "shell/core/context.h"

namespace shell::gtk {

// A new stream (full reference) that reads through `reader` until it returns 0.
GInputStream* pull_stream_new(BodyReader reader);

}  // namespace shell::gtk
