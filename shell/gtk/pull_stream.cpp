#include "shell/gtk/pull_stream.h"

namespace {

struct PullStream {
  GInputStream parent;
  shell::BodyReader* reader;
};
struct PullStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(PullStream, pull_stream, G_TYPE_INPUT_STREAM)

// Runs on a GIO worker thread: WebKit reads scheme answers asynchronously.
gssize pull_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<PullStream*>(stream);
  std::ptrdiff_t n = (*self->reader)(static_cast<char*>(buffer), count);
  if (n < 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "reading the file failed");
    return -1;
  }
  return static_cast<gssize>(n);
}

void pull_finalize(GObject* object) {
  delete reinterpret_cast<PullStream*>(object)->reader;
  G_OBJECT_CLASS(pull_stream_parent_class)->finalize(object);
}

void pull_stream_class_init(PullStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = pull_read;
  G_OBJECT_CLASS(klass)->finalize = pull_finalize;
}

void pull_stream_init(PullStream* self) { self->reader = nullptr; }

}  // namespace

namespace shell::gtk {

GInputStream* pull_stream_new(BodyReader reader) {
  auto* self = static_cast<PullStream*>(g_object_new(pull_stream_get_type(), nullptr));
  self->reader = new BodyReader(std::move(reader));
  return G_INPUT_STREAM(self);
}

}  // namespace shell::gtk
