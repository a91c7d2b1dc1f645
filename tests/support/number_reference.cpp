/*
 * Writes reals and integers as the text of number fields, and supplies boundary values to try them
 * on. A finite real goes through a Decimal, which holds 17 digits and fetches the full expansion
 * when a rounding depends on it; the field functions then round by the tie rule of a Style and
 * place sign, point and padding. Infinities and NaN take a separate path without a Decimal. Text
 * too long for its field becomes asterisks. The choice of conversion is shared by the whole
 * process and applies to conversions made after it is set.
 */
#include "number_reference.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace numref {

namespace {

// v = M * 2^x with M odd (v finite and not 0).
void odd_mantissa(double v, std::uint64_t& M, int& x) {
  // Normal numbers get their implied top bit back; denormals lack it and share the exponent -1074.
  // For 0.375 the exponent field is 1021, so x starts at -54 with M = 3 * 2^51, and shifting out
  // 51 zeros leaves 3 * 2^-3.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int ex = int((bits >> 52) & 0x7ff);
  M = bits & ((std::uint64_t(1) << 52) - 1);
  if (ex) {
    M |= std::uint64_t(1) << 52;
    x = ex - 1075;
  } else {
    x = -1074;
  }
  const int tz = std::countr_zero(M);
  M >>= tz;
  x += tz;
}

void fill(char* out, int n, char c) { std::memset(out, c, std::size_t(n)); }

// Right-justifies text (n characters) in a field of w; false when it is longer.
bool right(const char* text, int n, int w, char* out) {
  if (n > w) return false;
  fill(out, w - n, ' ');
  std::memcpy(out + (w - n), text, std::size_t(n));
  out[w] = 0;
  return true;
}

int stars(int w, char* out) {
  fill(out, w, '*');
  out[w] = 0;
  return w;
}

// The long words need width 9 with a sign and 8 without. At width 3 the Signed style still writes
// a positive "Inf" without its plus, but a negative infinity becomes asterisks rather than lose
// its minus.
int nonfinite(float v, int w, const Style& s, char* out) {
  const char* word;
  if (std::isnan(v)) {
    word = "NaN";
  } else if (s.inf == InfWords::Signed) {
    if (w >= 4) word = std::signbit(v) ? (w > 8 ? "-Infinity" : "-Inf") : (w > 8 ? "+Infinity" : "+Inf");
    else word = std::signbit(v) ? nullptr : "Inf";
  } else if (std::signbit(v)) {
    word = w > 8 ? "-Infinity" : "-Inf";
  } else {
    word = w > 7 ? "Infinity" : "Inf";
  }
  if (!word || !right(word, int(std::strlen(word)), w, out)) return stars(w, out);
  return w;
}

// d.dddddddd E+xx from 9 digits and an exponent.
int exponent_form(bool neg, const char* dg, int E, int w, char* out) {
  char t[32];
  int n = 0;
  if (neg) t[n++] = '-';
  t[n++] = dg[0];
  t[n++] = '.';
  for (int i = 1; i < 9; ++i) t[n++] = dg[i];
  n += std::snprintf(t + n, sizeof t - std::size_t(n), "E%c%02d", E < 0 ? '-' : '+', std::abs(E));
  if (!right(t, n, w, out)) return stars(w, out);
  return w;
}

}  // namespace

Decimal::Decimal(double v) : v_(std::fabs(v)), neg_(std::signbit(v)) {
  if (v_ == 0.0) {
    zero_ = true;
    exact_ = true;
    return;
  }
  read_conversion(16);
  std::uint64_t M;
  int x;
  // For negative x the last decimal digit of M * 2^x stands at 10^x, M being odd, so the value has
  // e_ + 1 - x digits: 0.375 = 3 * 2^-3 has -1 + 1 + 3 = 3.
  odd_mantissa(v_, M, x);
  // The 17 digits are the whole value when it has no more digits than that.
  exact_ = x >= 0 ? v_ < 1e17 : e_ + 1 - x <= 17;
  // A conversion that carried into the next decade would misplace a rounding
  // by its exponent: take the whole value then.
  if (!exact_ && ds_[0] == '1' && std::strspn(ds_ + 1, "0") == std::size_t(nd_ - 1)) make_exact();
}

namespace {
Conversion conversion = Conversion::CLibrary;
}  // namespace

void use_conversion(Conversion c) { conversion = c; }

void Decimal::read_conversion(int precision) const {
  char buf[sizeof ds_ + 16];
  if (precision == 16 && conversion == Conversion::CxxLibrary) {
    *std::to_chars(buf, buf + sizeof buf - 1, v_, std::chars_format::scientific, 16).ptr = 0;
  } else {
    std::snprintf(buf, sizeof buf, "%.*e", precision, v_);
  }
  nd_ = 0;
  const char* p = buf;
  // Reads up to the 'e', so v_ must be finite: the text of an infinity or NaN has none to stop at.
  for (; *p != 'e'; ++p)
    if (*p != '.') ds_[nd_++] = *p;
  ds_[nd_] = 0;
  e_ = std::atoi(p + 1);
}

void Decimal::make_exact() const {
  std::uint64_t M;
  int x;
  odd_mantissa(v_, M, x);
  // All digits down to the last place of the value (one more where the
  // exponent read may be one decade high).
  const int n = x >= 0 ? e_ + 1 : e_ + 2 - x;
  read_conversion(n > 17 ? n - 1 : 16);
  exact_ = true;
}

// Compares the digits cut off at k with one half. The loop runs at most twice, since make_exact
// sets exact_ and every branch then returns.
int Decimal::tail_against_half(int k) const {
  for (;;) {
    if (k >= nd_) {
      if (exact_) return -1;  // nothing cut off
      make_exact();
      continue;
    }
    const char c = ds_[k];
    if (c != '5') return c < '5' ? -1 : 1;
    for (int i = k + 1; i < nd_; ++i)
      if (ds_[i] != '0') return 1;
    if (exact_) return 0;
    // At 17 digits, 5 and zeros may be a tail of 4999... rounded up or of 5000...1 rounded down;
    // the full digits tell these from a tie.
    make_exact();
  }
}

int Decimal::round_sig(int k, Tie tie, char* out) const {
  // Must come before the copy: it may convert again and replace ds_ and nd_.
  const int cmp = tail_against_half(k);
  for (int i = 0; i < k; ++i) out[i] = i < nd_ ? ds_[i] : '0';
  int E = e_;
  // Needs k >= 1 for out[k - 1]. On an exact tie Even goes up only from an odd digit: 0.125 to two
  // digits is 12 under Even and 13 under Away.
  const bool up = cmp > 0 || (cmp == 0 && (tie == Tie::Away || (out[k - 1] - '0') % 2 == 1));
  if (up) {
    int i = k - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0) {
      ++out[i];
    } else {
      out[0] = '1';
      ++E;
    }
  }
  return E;
}

int Decimal::round_decimals(int d, Tie tie, char* out) const {
  if (zero_) return 0;
  const int k = e_ + 1 + d;  // digits kept
  if (k < 0) return 0;       // below a tenth of the last place
  if (k == 0) {              // below one unit of the last place
    // No digit is kept, so the choice is between 0 and 1. The half-way value 0.5 at d = 0 gives 0
    // under Even, 0 being even, and 1 under Away.
    const int cmp = tail_against_half(0);
    if (cmp > 0 || (cmp == 0 && tie == Tie::Away)) {
      out[0] = '1';
      return 1;
    }
    return 0;
  }
  const int E = round_sig(k, tie, out);
  if (E == e_) return k;
  out[k] = '0';  // 99.9|5 to 100.0: one digit more
  return k + 1;
}

int f_field(float v, const Decimal* x, int w, int d, const Style& s, char* out) {
  if (!std::isfinite(v)) return nonfinite(v, w, s, out);
  // Integer digits alone too many: no rounding can mend that.
  if (!x->zero() && x->exponent() >= 0 && int(x->negative()) + x->exponent() + 2 + d > w) return stars(w, out);
  char q[64];
  const int n = x->round_decimals(d, s.tie, q);
  const int ni = n > d ? n - d : 0;
  char t[80];
  int len = 0;
  const bool neg = x->negative();
  const int need = int(neg) + ni + 1 + d;
  if (need > w) return stars(w, out);
  if (neg) t[len++] = '-';
  // The zero before the point is optional: 0.5 with d = 1 is "0.5" at width 3 but ".5" at width 2.
  if (ni == 0 && need < w) t[len++] = '0';
  for (int i = 0; i < ni; ++i) t[len++] = q[i];
  t[len++] = '.';
  for (int i = 0; i < d; ++i) {
    // Negative where q lacks leading zeros: 0.05 with d = 2 gives q = 5 and n = 1, so j runs -1, 0
    // and the decimals are 05.
    const int j = n - d + i;  // the digit of q at this decimal
    t[len++] = j >= 0 ? q[j] : '0';
  }
  right(t, len, w, out);
  return w;
}

int list_real_field(float v, const Decimal* x, const Style& s, char* out) {
  const int w = s.list_width, sig = s.list_sig;
  if (!std::isfinite(v)) return nonfinite(v, w, s, out);
  char dg[32], t[40];
  int len = 0;
  if (x->negative()) t[len++] = '-';
  bool fixed = x->zero();
  int E = 0;
  if (fixed) {
    t[len++] = '0';
    t[len++] = '.';
    fill(t + len, sig - 1, '0');
    len += sig - 1;
  } else {
    E = x->round_sig(sig, s.tie, dg);
    // 0.1 <= |v| < 10^9 (9 digits), 0.1 <= |v| <= 10^8 (8 digits)
    fixed = (E >= -1 && E <= sig - 1) || (sig == 8 && E == 8 && std::strncmp(dg, "10000000", 8) == 0);
    if (fixed && E < 0) {
      t[len++] = '0';
      t[len++] = '.';
      for (int i = 0; i < sig; ++i) t[len++] = dg[i];
    } else if (fixed) {
      const int k = E + 1;  // digits before the point
      for (int i = 0; i < k; ++i) t[len++] = i < sig ? dg[i] : '0';
      t[len++] = '.';
      for (int i = k; i < sig; ++i) t[len++] = dg[i];
    }
  }
  if (!fixed) {
    // The exponent form has nine digits in both styles. They are rounded afresh from the value,
    // because the eight in dg have lost the ninth.
    if (sig != 9) E = x->round_sig(9, s.tie, dg);
    return exponent_form(x->negative(), dg, E, w, out);
  }
  // Fixed form leaves the four exponent columns blank: 1.5 at width 16 puts 1.50000000 at the end
  // of 12 columns. The blanks overwrite the NUL that right puts at w - 4, so a new one is needed.
  if (!right(t, len, w - 4, out)) return stars(w, out);
  fill(out + w - 4, 4, ' ');
  out[w] = 0;
  return w;
}

int i_field(std::int32_t v, int w, char* out) {
  char t[16];
  const int n = std::snprintf(t, sizeof t, "%d", int(v));
  if (!right(t, n, w, out)) return stars(w, out);
  return w;
}

int rgen_value_text(double v, char* out) {
  out[0] = ' ';
  out[1] = v < 0.0 ? '-' : ' ';
  const double m = std::fabs(v);
  if (m == 0.0) {
    std::memcpy(out + 2, "0.", 3);
    return 4;
  }
  char t[40];
  int n = std::snprintf(t, sizeof t, "%.9G", m);
  char* e = std::strchr(t, 'E');
  // %.9G drops the point along with trailing zeros: 5 comes as 5 and is made 5., while 1e20 comes
  // as 1E+20 and is made 1.E+20.
  if (!std::strchr(t, '.')) {
    if (e) {
      std::memmove(e + 1, e, std::strlen(e) + 1);
      *e = '.';
    } else {
      t[n] = '.';
      t[n + 1] = 0;
    }
    ++n;
  }
  std::memcpy(out + 2, t, std::size_t(n) + 1);
  return n + 2;
}

namespace {

template <class Real>
void around(std::vector<Real>& out, Real centre) {
  if (!std::isfinite(centre)) return;
  Real r = centre;
  // Near zero the steps down stop at 0, and the 129 values then run upwards from there.
  for (int i = 0; i < 64; ++i) r = std::nextafter(r, Real(0));
  for (int i = 0; i <= 128; ++i, r = std::nextafter(r, std::numeric_limits<Real>::infinity())) {
    if (!std::isfinite(r)) break;
    out.push_back(r);
    out.push_back(-r);
  }
}

// "9.99..95eJ" (s nines) and "1.00..05eJ" (s - 1 zeros): the carry into
// 10^(j+1) and the half-way point above 10^j at s significant digits.
std::string carry(int s, int j) { return "9." + std::string(std::size_t(s - 1), '9') + "5e" + std::to_string(j); }
std::string above(int s, int j) { return "1." + std::string(std::size_t(s - 1), '0') + "5e" + std::to_string(j); }

}  // namespace

std::vector<float> boundary_floats() {
  std::vector<float> out;
  auto add = [&out](const std::string& text) { around(out, std::strtof(text.c_str(), nullptr)); };
  for (int j = -46; j <= 38; ++j) {
    add("1e" + std::to_string(j));
    for (int s : {8, 9}) {
      add(carry(s, j));
      add(above(s, j));
    }
  }
  for (int s = 1; s <= 14; ++s) {
    for (int j = -4; j <= 12; ++j) {
      add(carry(s, j));
      add(above(s, j));
    }
  }
  // Ties come from endings exact in binary: .25 at one decimal, .125 at two, .0625 at three.
  for (const char* whole : {"0", "1", "2", "9", "12", "99", "100", "999", "1234", "9999", "99999", "123456",
                            "999999", "1234566", "9999999", "99999999"}) {
    for (const char* part : {".5", ".25", ".75", ".125", ".375", ".625", ".875", ".05", ".35", ".0625"})
      add(std::string(whole) + part);
  }
  out.push_back(std::numeric_limits<float>::infinity());
  out.push_back(-std::numeric_limits<float>::infinity());
  out.push_back(std::numeric_limits<float>::quiet_NaN());
  out.push_back(0.0f);
  out.push_back(-0.0f);
  return out;
}

std::vector<double> boundary_doubles() {
  std::vector<double> out;
  auto add = [&out](const std::string& text) { around(out, std::strtod(text.c_str(), nullptr)); };
  for (int j = -324; j <= 308; ++j) {
    add("1e" + std::to_string(j));
    add(carry(9, j));
    add(above(9, j));
  }
  out.push_back(0.0);
  out.push_back(-0.0);
  return out;
}

std::string f_field(float v, int w, int d, const Style& s) {
  char out[48];
  if (!std::isfinite(v)) {
    f_field(v, nullptr, w, d, s, out);
  } else {
    const Decimal x(v);
    f_field(v, &x, w, d, s, out);
  }
  return out;
}

std::string list_real_field(float v, const Style& s) {
  char out[48];
  if (!std::isfinite(v)) {
    list_real_field(v, nullptr, s, out);
  } else {
    const Decimal x(v);
    list_real_field(v, &x, s, out);
  }
  return out;
}

}  // namespace numref
