// Placing a point on the model grid, and cell centres.
#include "grid/grid.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#else
#include <climits>
#endif

namespace grid {
namespace {
// Truncation toward zero: a NaN or a value beyond the integer range gives the
// most negative integer, which lies off every grid edge (what the x86
// conversion instruction gives; elsewhere the same rule is written out).
int truncate(float v) {
#if defined(__SSE__)
  return _mm_cvtt_ss2si(_mm_set_ss(v));
#else
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT_MIN;  // NaN, or outside
  return static_cast<int>(v);
#endif
}
}  // namespace

Located locate(float x, float y, Placement rule) {
  // Difference first, then quotient, each rounded to 4 bytes.
  float dx = x - x_west;
  float a = dx / cell_side;
  float dy = y_north - y;
  float b = dy / cell_side;
  Located p{};
  if (rule == Placement::Truncate) {
    int ja = truncate(a);
    int ib = truncate(b);
    p.jloc = ja + 1;
    p.iloc = ib + 1;
  } else {
    float a1 = a + 1.0f;
    float b1 = b + 1.0f;
    p.jloc = truncate(a1);
    p.iloc = truncate(b1);
  }
  if (p.jloc < 1 || p.jloc > ncol)
    p.where = Where::OffColumn;
  else if (p.iloc < 1 || p.iloc > nrow)
    p.where = Where::OffRow;
  else
    p.where = Where::Inside;
  return p;
}

float centre_x(int jloc) {
  float c = static_cast<float>(jloc) - 0.5f;
  float d = c * cell_side;
  return d + x_west;
}

float centre_y(int iloc) {
  float r = static_cast<float>(166 - iloc) - 0.5f;
  float d = r * cell_side;
  return d + y_south;
}

float distance_mi(float dx, float dy) {
  const float dx2 = dx * dx;
  const float dy2 = dy * dy;
  const float d2 = dx2 + dy2;
  const float d = std::sqrt(d2);
  return d / cell_side;
}

}  // namespace grid
