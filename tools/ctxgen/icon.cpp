#include "icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

namespace ctxgen {

RgbaImage load_rgba(const std::string& png_path) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png_path.c_str(), &error);
  if (!loaded) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot read icon " + png_path + ": " + message);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  RgbaImage img;
  img.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  img.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* data = gdk_pixbuf_read_pixels(rgba);
  for (std::uint32_t y = 0; y < img.height; ++y)
    img.pixels.append(reinterpret_cast<const char*>(data + y * stride), img.width * 4);
  g_object_unref(rgba);
  return img;
}

}  // namespace ctxgen
