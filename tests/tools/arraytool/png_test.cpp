// The pages' PNG files read back: every pixel as drawn, and the same as the
// drawing library's own writer gives, for images of every shape the fast
// writer takes (rows repeated and not, one pixel, noise, text, several
// blocks of output) and for one it leaves to the library.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/draw.h"
#include "pictures/png.h"

namespace toolstest {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
  std::uint32_t p;
  std::memcpy(&p, cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s) + 4 * x, 4);
  return p;
}

void set_pixel(cairo_surface_t* s, int x, int y, std::uint32_t p) {
  std::memcpy(cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s) + 4 * x, &p, 4);
}

Surface decoded(const std::string& png) {
  struct Reader {
    std::string_view rest;
  } reader{png};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->rest.data(), length);
    r->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  };
  return Surface(cairo_image_surface_create_from_png_stream(read, &reader), &cairo_surface_destroy);
}

// Every pixel of `got` the colour of the same pixel of `want` (the unused
// top byte of an opaque image aside).
void expect_same_pixels(cairo_surface_t* want, cairo_surface_t* got, const std::string& what) {
  ASSERT_EQ(cairo_surface_status(got), CAIRO_STATUS_SUCCESS) << what;
  ASSERT_EQ(cairo_image_surface_get_width(got), cairo_image_surface_get_width(want)) << what;
  ASSERT_EQ(cairo_image_surface_get_height(got), cairo_image_surface_get_height(want)) << what;
  const bool opaque = cairo_image_surface_get_format(want) == CAIRO_FORMAT_RGB24;
  const std::uint32_t colour = opaque ? 0xffffffu : 0xffffffffu;
  cairo_surface_flush(want);
  for (int y = 0; y < cairo_image_surface_get_height(want); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(want); ++x)
      ASSERT_EQ(pixel(got, x, y) & colour, pixel(want, x, y) & colour) << what << " at " << x << "," << y;
}

// The filter byte of each row of an 8-bit RGB PNG file, read from its
// image data.
std::vector<int> row_filters(const std::string& png) {
  std::string data;
  std::uint32_t width = 0, height = 0;
  auto u32 = [&](std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = u32(at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") width = u32(at + 8), height = u32(at + 12);
    if (type == "IDAT") data += png.substr(at + 8, n);
    at += 12 + std::size_t(n);
  }
  const std::size_t row_bytes = 1 + 3 * std::size_t(width);
  std::string raw(row_bytes * height, '\0');
  uLongf size = uLongf(raw.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       uLong(data.size())),
            Z_OK);
  std::vector<int> filters;
  for (std::size_t y = 0; y < height; ++y) filters.push_back(static_cast<unsigned char>(raw[y * row_bytes]));
  return filters;
}

struct Case {
  std::string name;
  cairo_format_t format;
  int width, height;
  std::function<void(cairo_surface_t*)> draw;
};

// Rows of blocks as a map's cells are drawn: rows 4 by 4 alike, then a
// row like one two rows above but not like the one just above.
void blocks(cairo_surface_t* s) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      set_pixel(s, x, y, (y / 4 % 3 == 2 && y % 2) ? 0x000000u : 0x010101u * std::uint32_t((x / 4 * 37 + y / 4 * 11) % 256));
  cairo_surface_mark_dirty(s);
}

// Every byte at random, the unused top byte too.
void noise(cairo_surface_t* s) {
  std::mt19937 random(33);
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) set_pixel(s, x, y, std::uint32_t(random()));
  cairo_surface_mark_dirty(s);
}

// Text and lines drawn by the library, smoothed into many colours.
void text(cairo_surface_t* s) {
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
  cairo_set_font_size(cr, 17);
  cairo_move_to(cr, 5, 30);
  cairo_show_text(cr, "Groundwater pumping, July 2010: 177035.2 af");
  cairo_set_line_width(cr, 1.3);
  cairo_arc(cr, 120, 70, 25, 0, 6.28);
  cairo_stroke(cr);
  cairo_destroy(cr);
}

// What the drawing library and its fonts keep once text was drawn in this
// process, given back at the end, as arraytool does, for the leak checker.
class DrawingReleased : public testing::Environment {
 public:
  void TearDown() override { arraytool::release_drawing(); }
};
const testing::Environment* const drawing_released = testing::AddGlobalTestEnvironment(new DrawingReleased);

TEST(Png, PixelsReadBackAsDrawnAndAsTheLibrarysWriterGivesThem) {
  const Case cases[] = {
      {"one pixel", CAIRO_FORMAT_RGB24, 1, 1, [](cairo_surface_t* s) { set_pixel(s, 0, 0, 0xab123456u); }},
      {"blocks", CAIRO_FORMAT_RGB24, 203, 61, blocks},
      {"one column of blocks", CAIRO_FORMAT_RGB24, 1, 40, blocks},
      {"noise over several blocks of output", CAIRO_FORMAT_RGB24, 331, 277, noise},
      {"text", CAIRO_FORMAT_RGB24, 420, 110, text},
      {"text with transparency, through the library", CAIRO_FORMAT_ARGB32, 420, 110, text},
  };
  for (const Case& c : cases) {
    Surface s(cairo_image_surface_create(c.format, c.width, c.height), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(s.get());
    c.draw(s.get());
    const std::string png = arraytool::png_bytes(s.get(), c.name), theirs = arraytool::png_bytes_of_cairo(s.get(), c.name);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << c.name;
    expect_same_pixels(s.get(), decoded(png).get(), c.name);
    expect_same_pixels(decoded(theirs).get(), decoded(png).get(), c.name + ", against the library's writer");
    if (c.name == "blocks") {
      // rows 4 by 4 alike: every row the same as the one above is "up"
      const std::vector<int> f = row_filters(png);
      ASSERT_EQ(f.size(), std::size_t(c.height));
      for (int y = 1; y < c.height; ++y) {
        const bool repeated = std::memcmp(cairo_image_surface_get_data(s.get()) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s.get()),
                                          cairo_image_surface_get_data(s.get()) + std::ptrdiff_t(y - 1) * cairo_image_surface_get_stride(s.get()),
                                          std::size_t(4 * c.width)) == 0;
        EXPECT_EQ(f[std::size_t(y)], repeated ? 2 : 0) << "row " << y;
      }
    }
    if (c.format != CAIRO_FORMAT_RGB24) {
      EXPECT_EQ(png, theirs) << c.name;
    }
  }
}

}  // namespace
}  // namespace toolstest
