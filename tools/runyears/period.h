// The period of a run: its years, each with the Almena factor the allocators
// take for it, from --years or from a period file.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace runyears {

struct PeriodYear {
  std::string year;    // four digits
  std::string factor;  // as written, empty when none was given
};

// A mistake in the command line or the period file; the text says where.
struct PeriodError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "1990-2020", "2010" or a comma-separated list of both ("1990-1995,2001").
// Every year takes the factor given (which may be empty).
std::vector<PeriodYear> years_from_list(const std::string& list, const std::string& factor);

// A period file: one year a line, optionally followed by its factor; blank lines
// and lines starting with '#' are skipped. A year without a factor takes the
// default factor (which may be empty).
std::vector<PeriodYear> years_from_file(const std::string& path, const std::string& default_factor);

// A factor the allocators read as given: a plain decimal number of at most ten
// characters (they take only the first ten), finite and above zero as a
// 4-byte real.
bool valid_factor(const std::string& text);

}  // namespace runyears
