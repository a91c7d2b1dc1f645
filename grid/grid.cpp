// Placing a point on the model grid, and cell centres.
#include "grid/grid.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#else
#include <climits>
#endif

namespace grid {

namespace {
std::size_t whole_pages(std::size_t bytes) {
  static const std::size_t page = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? std::size_t(n) : std::size_t(4096);
  }();
  return (bytes + page - 1) / page * page;
}
}  // namespace

void* zeroed_pages(std::size_t bytes) {
  void* p = ::mmap(nullptr, whole_pages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void free_zeroed_pages(void* p, std::size_t bytes) {
  if (p) ::munmap(p, whole_pages(bytes));
}

void zero_pages(void* p, std::size_t bytes) {
  // Private pages given back read as zero at their next use; should the
  // system refuse, they are cleared here.
  if (::madvise(p, whole_pages(bytes), MADV_DONTNEED) != 0) std::memset(p, 0, bytes);
}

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
