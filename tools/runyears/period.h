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
// The file is read whole, up to period_most bytes; a named pipe, a device or
// a folder in its place is refused.
std::vector<PeriodYear> years_from_file(const std::string& path, const std::string& default_factor);
// The same from the text of a period file named `path`.
std::vector<PeriodYear> years_from_text(const std::string& text, const std::string& path,
                                        const std::string& default_factor);

// The most a period file may hold: far more than a line for every year there is.
inline constexpr unsigned long long period_most = 1ull << 20;

// A factor the allocators read as given: a plain decimal number of at most ten
// characters (they take only the first ten), finite and above zero as a
// 4-byte real.
bool valid_factor(const std::string& text);

}  // namespace runyears
