// Editing one value into characters, exactly on the binary value of the 4-byte
// real: the I and F fields of formatted writes and the integer and real fields
// of list-style writes. Only integer arithmetic is used, so writing raises no
// floating-point exception flag.
//
// Every field is written over blanks already in place (the line writers lay
// out a line's blanks first and then put each field's characters at its place,
// leaving its leading blanks as they are); the std::string forms lay out the
// field's blanks and write the same way.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "records/convention.h"

namespace records {

// Iw: right-justified in w characters, w asterisks when it does not fit.
void edit_i(std::string& out, std::int32_t v, int w);
// Fw.d: rounded to d decimals (ties as the convention says), right-justified in
// w characters; w asterisks when it does not fit; NaN and Inf spelled as the
// convention says.
void edit_f(std::string& out, float v, int w, int d, const Convention& conv);
// List-style integer field: 11 characters, right-justified.
void list_int(std::string& out, std::int32_t v);
// List-style real field: 16 characters (current) or 15 (earlier editions).
void list_real(std::string& out, float v, const Convention& conv);

// The same fields written over the blanks of a field at p (w characters, 11
// for a list-style integer, 15 or 16 for a list-style real); each returns the
// field's end. The list-style real may also write the blank after a 15-character
// field, which must be there.
char* edit_i_on_blanks(char* p, std::int32_t v, int w);
char* list_int_on_blanks(char* p, std::int32_t v);
char* list_real_on_blanks(char* p, float v, const Convention& conv);
// Zero, the most common value of the arrays, is written right here ("0." and
// d zeros at the field's right end), any other value out of line.
char* edit_f_other_on_blanks(char* p, float v, int w, int d, const Convention& conv);
inline char* edit_f_on_blanks(char* p, float v, int w, int d, const Convention& conv) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if (bits == 0 && d + 2 <= w) {
    switch (d) {
      case 0: std::memcpy(p + w - 2, "0.", 2); return p + w;
      case 1: std::memcpy(p + w - 3, "0.0", 3); return p + w;
      case 2: std::memcpy(p + w - 4, "0.00", 4); return p + w;
      default: break;
    }
  }
  return edit_f_other_on_blanks(p, v, w, d, conv);
}

}  // namespace records
