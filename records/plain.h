// Numbers written plainly, the common case of every data file: an optional sign,
// digits, and for a real an optional point with more digits. Anything else is
// left to the general free-form reader, which gives the same values for these
// texts.
#pragma once
#include <cstdint>
#include <cstring>

namespace records {

// The nearest 4-byte (8-byte) real to mant / 10^frac, negated when neg, where
// the exact decimal converts in one rounding (or two that cannot differ from
// one); false where it might not, and the caller converts the text instead.
bool plain_real(std::uint64_t mant, int frac, bool neg, float& out);
bool plain_real(std::uint64_t mant, int frac, bool neg, double& out);

struct PlainNumber {
  std::uint64_t mant = 0;  // all digits, point removed
  int frac = 0;            // digits after the point
  bool neg = false;
};

namespace plain_detail {

// Reads a run of digits at p into mant; false when the run, with the digits
// before it, would pass 18. ndig counts the digits read.
inline bool digit_run(const char*& p, const char* end, std::uint64_t& mant, int& ndig) {
  const char* b = p;
  std::uint64_t m = mant;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
    m = m * 10 + std::uint64_t(*p - '0');
    ++p;
  }
  ndig += int(p - b);
  mant = m;
  return ndig <= 18;
}

}  // namespace plain_detail

// Scans a plain number at p (which is not at the end). Returns the position
// after it, or nullptr when the text there is not a plain number of at most 18
// digits. What follows the number is not looked at.
inline const char* scan_plain_number(const char* p, const char* end, bool point_allowed, PlainNumber& n) {
  n.neg = false;
  if (*p == '-' || *p == '+') n.neg = *p++ == '-';
  n.mant = 0;
  int ndig = 0;
  if (!plain_detail::digit_run(p, end, n.mant, ndig)) return nullptr;
  n.frac = 0;
  if (point_allowed && p < end && *p == '.') {
    ++p;
    const int before = ndig;
    if (!plain_detail::digit_run(p, end, n.mant, ndig)) return nullptr;
    n.frac = ndig - before;
  }
  return ndig == 0 ? nullptr : p;
}

}  // namespace records
