#include "pictures/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pictures/draw.h"

namespace arraytool {

namespace {

constexpr int fast_level = 2;  // as small as level 1 on the maps, and as fast

// What the PNG library's callbacks need: where the bytes go, and the first
// error it met, copied (it then unwinds to the setjmp in write_opaque).
struct Sink {
  std::string* png = nullptr;
  char error[160] = "";
};

void set_error(Sink& sink, const char* message) {
  if (!sink.error[0]) std::snprintf(sink.error, sizeof sink.error, "%s", message);
}

void append(png_structp p, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(p));
  bool appended = true;
  try {
    sink->png->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    appended = false;
  }
  if (!appended) png_error(p, "out of memory");  // unwinds outside the handler
}

void no_flush(png_structp) {}

void on_error(png_structp p, png_const_charp message) {
  set_error(*static_cast<Sink*>(png_get_error_ptr(p)), message);
  png_longjmp(p, 1);
}

void on_warning(png_structp, png_const_charp) {}

// One row of the image as 8-bit red, green and blue.
void rgb_row(const unsigned char* pixels, int width, unsigned char* rgb) {
  for (int x = 0; x < width; ++x, rgb += 3) {
    std::uint32_t p;  // 0x..RRGGBB, the top byte unused
    std::memcpy(&p, pixels + 4 * std::size_t(x), 4);
    rgb[0] = static_cast<unsigned char>(p >> 16);
    rgb[1] = static_cast<unsigned char>(p >> 8);
    rgb[2] = static_cast<unsigned char>(p);
  }
}

// Writes the opaque image into sink.png; false with sink.error set when the
// library refused. Nothing here needs unwinding past the library's longjmp:
// the buffer of two rows belongs to the caller.
bool write_opaque(cairo_surface_t* surface, Sink& sink, std::vector<unsigned char>& rows) {
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!p) {
    set_error(sink, "cannot start the PNG writer");
    return false;
  }
  png_infop info = png_create_info_struct(p);
  if (!info || setjmp(png_jmpbuf(p))) {
    set_error(sink, "cannot start the PNG writer");
    png_destroy_write_struct(&p, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(p, &sink, append, no_flush);
  png_set_IHDR(p, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white{};
  white.red = white.green = white.blue = 0xff;
  png_set_bKGD(p, info, &white);
  // Maps are blocks of one colour: a row the same as the one above is all
  // zeros as "up", any other row about as small unfiltered, so each row is
  // given its filter (both are named first, as the library asks of a filter
  // changed between rows); trying every filter on every row at the default
  // level took most of a page's drawing time.
  png_set_compression_level(p, fast_level);
  png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
  png_write_info(p, info);
  const std::size_t row_bytes = 3 * std::size_t(width);
  for (int y = 0; y < height; ++y) {
    unsigned char* this_row = rows.data() + (y % 2) * row_bytes;
    const unsigned char* above = rows.data() + ((y + 1) % 2) * row_bytes;
    rgb_row(data + std::ptrdiff_t(y) * stride, width, this_row);
    // The first row is written with both filters allowed, so that the
    // library keeps the row above for the rows after it.
    if (y > 0)
      png_set_filter(p, PNG_FILTER_TYPE_BASE,
                     std::memcmp(this_row, above, row_bytes) == 0 ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_write_row(p, this_row);
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return true;
}

}  // namespace

std::string png_bytes_of_cairo(cairo_surface_t* surface, const std::string& what) {
  std::string png;
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  const cairo_status_t st = cairo_surface_write_to_png_stream(surface, append, &png);
  if (st != CAIRO_STATUS_SUCCESS) throw DrawError(what + ": cannot make the picture: " + cairo_status_to_string(st));
  return png;
}

std::string png_bytes(cairo_surface_t* surface, const std::string& what) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24 || cairo_image_surface_get_width(surface) <= 0 ||
      cairo_image_surface_get_height(surface) <= 0)
    return png_bytes_of_cairo(surface, what);
  cairo_surface_flush(surface);
  std::string png;
  Sink sink;
  sink.png = &png;
  std::vector<unsigned char> rows(2 * 3 * std::size_t(cairo_image_surface_get_width(surface)));  // this row and the one above
  if (!write_opaque(surface, sink, rows)) throw DrawError(what + ": cannot make the picture: " + sink.error);
  return png;
}

}  // namespace arraytool
