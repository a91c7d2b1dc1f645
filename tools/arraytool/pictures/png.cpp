#include "pictures/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "pictures/draw.h"

namespace arraytool {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
constexpr int fast_level = 2;  // as small as level 1 on the maps, and as fast
constexpr unsigned char filter_none = 0, filter_up = 2;

void put_u32(std::string& s, std::uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  s.append(b, 4);
}

std::uint32_t crc_of(std::string_view bytes) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// A chunk of a PNG file: length, type, data, and the check of type and data.
void put_chunk(std::string& png, const char (&type)[5], std::string_view data) {
  put_u32(png, std::uint32_t(data.size()));
  const std::size_t from = png.size();
  png.append(type, 4);
  png.append(data);
  put_u32(png, crc_of(std::string_view(png).substr(from)));
}

// The header of an image of 8-bit red, green and blue, not interlaced.
std::string header(std::uint32_t width, std::uint32_t height) {
  std::string h;
  put_u32(h, width);
  put_u32(h, height);
  h += char(8);  // bits a channel
  h += char(2);  // red, green, blue
  h += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  return h;
}

// A white background, as the drawing library's writer names it.
std::string white_background() { return std::string("\0\xff\0\xff\0\xff", 6); }

// The image data deflated straight into the file after an IDAT chunk's
// length and type.
class Deflater {
 public:
  Deflater(std::string& png, const std::string& what) : png_(png), what_(what) {
    if (deflateInit(&z_, fast_level) != Z_OK) fail("cannot start compressing");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(const unsigned char* bytes, std::size_t n) { pump(bytes, n, Z_NO_FLUSH); }
  // Ends the data; the file then holds just what was deflated.
  void finish() {
    pump(nullptr, 0, Z_FINISH);
    png_.resize(png_.size() - z_.avail_out);
  }

 private:
  void pump(const unsigned char* bytes, std::size_t n, int flush) {
    z_.next_in = const_cast<Bytef*>(bytes);
    z_.avail_in = uInt(n);
    for (;;) {
      if (z_.avail_out == 0) grow();
      const int st = deflate(&z_, flush);
      if (st == Z_STREAM_END) return;
      if (st != Z_OK && st != Z_BUF_ERROR) fail("cannot compress");
      if (flush == Z_NO_FLUSH && z_.avail_in == 0) return;
    }
  }
  // Room after what was deflated so far: as much again, at least 64 KB; the
  // data of a chunk stay below 2^31 bytes.
  void grow() {
    constexpr std::size_t most = std::size_t(std::numeric_limits<std::int32_t>::max());
    const std::size_t used = png_.size();
    if (used >= most) throw DrawError(what_ + ": cannot make the picture: it is too large for a PNG file");
    png_.resize(used + std::min(std::max<std::size_t>(used, 64 << 10), most - used));
    z_.next_out = reinterpret_cast<Bytef*>(png_.data() + used);
    z_.avail_out = uInt(png_.size() - used);
  }
  [[noreturn]] void fail(const char* doing) {
    throw DrawError(what_ + ": cannot make the picture: " + doing + (z_.msg ? std::string(": ") + z_.msg : ""));
  }

  std::string& png_;
  const std::string& what_;
  z_stream z_{};
};

// The rows of an opaque image, each led by its filter byte: "up" (all
// zeros) for a row the same as the one above, unfiltered otherwise.
void deflate_rows(cairo_surface_t* surface, Deflater& d) {
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const std::size_t row_bytes = 1 + 3 * std::size_t(width);
  std::vector<unsigned char> row(row_bytes), above(row_bytes), same(row_bytes, 0);
  same[0] = filter_up;
  for (int y = 0; y < height; ++y) {
    const unsigned char* pixels = data + std::ptrdiff_t(y) * stride;
    row[0] = filter_none;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p;  // 0x..RRGGBB, the top byte unused
      std::memcpy(&p, pixels + 4 * std::size_t(x), 4);
      unsigned char* rgb = &row[1 + 3 * std::size_t(x)];
      rgb[0] = static_cast<unsigned char>(p >> 16);
      rgb[1] = static_cast<unsigned char>(p >> 8);
      rgb[2] = static_cast<unsigned char>(p);
    }
    if (y > 0 && std::memcmp(row.data() + 1, above.data() + 1, row_bytes - 1) == 0) {
      d.add(same.data(), row_bytes);
    } else {
      d.add(row.data(), row_bytes);
      row.swap(above);
    }
  }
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
  std::string png(signature);
  put_chunk(png, "IHDR",
            header(std::uint32_t(cairo_image_surface_get_width(surface)),
                   std::uint32_t(cairo_image_surface_get_height(surface))));
  put_chunk(png, "bKGD", white_background());
  const std::size_t length_at = png.size();
  put_u32(png, 0);  // the length, known once the data are in
  png += "IDAT";
  {
    Deflater d(png, what);
    deflate_rows(surface, d);
    d.finish();
  }
  const std::size_t length = png.size() - length_at - 8;
  if (length > std::size_t(std::numeric_limits<std::int32_t>::max()))
    throw DrawError(what + ": cannot make the picture: it is too large for a PNG file");
  std::string at_length;
  put_u32(at_length, std::uint32_t(length));
  png.replace(length_at, 4, at_length);
  put_u32(png, crc_of(std::string_view(png).substr(length_at + 4)));
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace arraytool
