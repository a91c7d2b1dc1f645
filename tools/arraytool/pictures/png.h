// An image drawn in memory as the bytes of a PNG file.
#pragma once
#include <cairo.h>

#include <string>

namespace arraytool {

// The image as the bytes of a PNG file, its pixels as they are (8 bits a
// channel); DrawError naming `what` on failure. An opaque image (the pages'
// maps and charts) goes through libpng set for speed: a row the same as the row above
// is written as "up" (all zeros), any other row unfiltered, both deflated at
// a fast level; maps, whose cells are blocks of one colour, compress about
// as small as with the adaptive filters, at a third of the time.
std::string png_bytes(cairo_surface_t* surface, const std::string& what);

// The same image through the drawing library's own PNG writer (adaptive
// filters, the default level), for any kind of image.
std::string png_bytes_of_cairo(cairo_surface_t* surface, const std::string& what);

}  // namespace arraytool
