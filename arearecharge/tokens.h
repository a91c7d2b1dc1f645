// Token readers for rgen's line-oriented input. Positions are 0-based offsets
// into the line; each reader starts at `pos` and leaves it where it stopped,
// so the next token of the line is read from there. Only blanks separate tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rgen {

// Turns every character below the blank or above '~' into a blank, in place.
// Returns 1 for a comment ('#' in the first column), -1 for a line that is now
// all blank, 0 for a line to be read.
int linefix(std::string& line);

// Next token: a double-quoted text (blanks included, no escape) or a run of
// non-blanks. Returns 0, or -1 (token blank) when the line ends first or a
// quotation is not closed. The token is cut to 256 characters.
int charin(std::string_view line, std::size_t& pos, std::string& token);

// Next token converted as an integer field: optional sign and digits, within
// the signed 32-bit range. Returns 0; -1 with value 0 when the line has no
// further token; 1 when the token is not such an integer.
int intin(std::string_view line, std::size_t& pos, std::int32_t& value);

// Next token converted as a real field: optional sign, digits with an optional
// point, optional exponent (E or D, or a bare sign, then digits). Returns 0;
// -1 with value 0 when the line has no further token; 1 for a bad number.
int realin(std::string_view line, std::size_t& pos, double& value);

// Letters a-z to A-Z, in place.
void uppercase(std::string& text);

// Position (1-based) of the last non-blank character; 1 for an all-blank text.
std::size_t length(std::string_view text);
// The same, but 0 for an all-blank text.
std::size_t length0(std::string_view text);

// The text without its trailing blanks.
inline std::string_view trim(std::string_view text) { return text.substr(0, length0(text)); }
// The text kept to its first n characters.
inline std::string fit(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

// Number texts. `words` admits Inf, Infinity, NaN and the exponent letter Q,
// as free-form input does. The whole text must be the number.
bool readint(std::string_view text, std::int32_t& value);
bool readnumber(std::string_view text, double& value, bool words);

}  // namespace rgen
