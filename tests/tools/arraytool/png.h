// A PNG that arraytool wrote, read back pixel by pixel.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pictures/scale.h"

namespace toolstest {

class Png {
 public:
  // A failed read still gives a surface, one in an error state, so the constructor never reports
  // it: ask ok() before at().
  explicit Png(const std::string& path) : s_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(s_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s_); }
  int height() const { return cairo_image_surface_get_height(s_); }
  // Cairo stores a pixel as a native 32-bit word, so the shifts work in either byte order:
  // 0x00e69f00 gives 230, 159, 0.
  arraytool::Rgb at(int x, int y) const {
    std::uint32_t p;
    std::memcpy(&p, cairo_image_surface_get_data(s_) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s_) + 4 * x,
                4);
    return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
  }

 private:
  cairo_surface_t* s_;
};

}  // namespace toolstest
