/*
 * Tells what a file holds from its name alone, without opening it. kind_of tries the dated array
 * shapes first, then steady.ext, then the plot names, and gives nothing for a name that fits none.
 * An extension found in model_arrays takes its description from there; another gets a general area
 * title. Positions in the two tables become the sort order, 0 to 5 for model arrays and 10 to 15
 * for plots, with 20 to 22 for the rest, so moving an entry changes the order of listings.
 */
#include "runs/kinds.h"

#include <cctype>
#include <string_view>

namespace arraytool {

namespace {

constexpr const char* af = "acre-feet";
constexpr const char* ac = "acres";

struct Known {
  const char* ext;
  const char* what;
  const char* unit;
  // Decides which shape of name the entry answers to: year.mm.ext when true, year.ext when false.
  bool monthly;
};

// The model arrays of the allocators and the surface-water builder.
constexpr Known model_arrays[] = {
    {"pmp", "groundwater pumping", af, true},
    {"rcg", "groundwater return-flow recharge", af, true},
    {"agw", "irrigated acres (groundwater)", ac, false},
    {"mi", "municipal and industrial pumping", af, false},
    {"rcs", "surface-water return-flow recharge", af, true},
    {"asw", "irrigated acres (surface water)", ac, false},
};

// The plot files: prefix + year + ".dat", or year + suffix for the m&i one.
struct Plot {
  const char* prefix;
  // What follows the year, so for an entry with a prefix just the ending of the file.
  const char* suffix;
  const char* what;
  const char* unit;
};
constexpr Plot plot_files[] = {
    {"pumpgrid", ".dat", "groundwater pumping, plot file", af},
    {"gwretgrid", ".dat", "groundwater return flow, plot file", af},
    {"acresgrid", ".dat", "irrigated acres (groundwater), plot file", ac},
    {"", "migrid.dat", "municipal and industrial pumping, plot file", af},
    {"swretgrid", ".dat", "surface-water return flow, plot file", af},
    {"swacresgrid", ".dat", "irrigated acres (surface water), plot file", ac},
};

bool digits(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Expects digits and nothing else, which its callers have checked; with four at most, the int
// cannot overflow.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool plain_ext(std::string_view e) {
  if (e.empty()) return false;
  // A dot is refused so that a name with something added, such as 2010.05.pmp.bak, is not taken
  // for an array.
  for (char c : e)
    if (c == '.' || c == '/' || c == ' ') return false;
  return true;
}

// Names k after the program's array of its extension, monthly or annual;
// false when no program writes such an array.
bool take_known(ArrayKind& k, bool monthly) {
  // Both the period and the extension must agree: 2010.pmp is not the pumping array, which is
  // monthly, and falls to the general acreage title. When nothing matches, k is left untouched.
  for (std::size_t i = 0; i < std::size(model_arrays); ++i)
    if (model_arrays[i].monthly == monthly && k.ext == model_arrays[i].ext) {
      k.what = model_arrays[i].what;
      k.unit = model_arrays[i].unit;
      k.known = true;
      k.order = int(i);
      return true;
    }
  return false;
}

}  // namespace

const char* month_name(int month) {
  static constexpr const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  // Month 0 or 13 gives an empty text instead of reading outside the names.
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

bool is_model_array_extension(const std::string& ext) {
  for (const Known& k : model_arrays)
    if (ext == k.ext) return true;
  return false;
}

std::string ArrayKind::title() const {
  std::string t;
  // Parts that are zero are left out: 2010.05.pmp gives "May 2010 groundwater pumping", and a name
  // without a month starts at the year.
  if (month > 0) t = std::string(month_name(month)) + " ";
  if (year > 0) t += std::to_string(year) + " ";
  return t + what;
}

// The star stands where the month would be: "2010.*.pmp" names the year's twelve files together.
std::string ArrayKind::year_total_name() const { return std::to_string(year) + ".*." + ext; }

std::optional<ArrayKind> kind_of(const std::string& filename) {
  const std::string_view n = filename;
  ArrayKind k;
  // year.mm.ext: a monthly array
  if (n.size() > 8 && digits(n.substr(0, 4), 4) && n[4] == '.' && digits(n.substr(5, 2), 2) && n[7] == '.' &&
      plain_ext(n.substr(8))) {
    k.year = number(n.substr(0, 4));
    k.month = number(n.substr(5, 2));
    // 2010.13.pmp ends here. The annual shape below could not take it either, as its extension
    // would be "13.pmp", with a dot.
    if (k.month < 1 || k.month > 12) return std::nullopt;
    k.ext = std::string(n.substr(8));
    if (take_known(k, true)) return k;
    // Any other extension is taken for an area's own: recharge in acre-feet when the name has a
    // month, acreage in acres when it has a year alone.
    k.what = "area-return recharge (." + k.ext + ")";
    k.unit = af;
    k.order = 20;
    return k;
  }
  // year.ext: an annual array
  if (n.size() > 5 && digits(n.substr(0, 4), 4) && n[4] == '.' && plain_ext(n.substr(5))) {
    k.year = number(n.substr(0, 4));
    k.ext = std::string(n.substr(5));
    if (take_known(k, false)) return k;
    k.what = "area acreage (." + k.ext + ")";
    k.unit = ac;
    k.order = 21;
    return k;
  }
  // steady.ext: an area-return array without a year
  if (n.starts_with("steady.") && plain_ext(n.substr(7))) {
    // No year, month or unit is set for this shape.
    k.ext = std::string(n.substr(7));
    k.what = "steady-state array (." + k.ext + ")";
    k.order = 22;
    return k;
  }
  for (std::size_t i = 0; i < std::size(plot_files); ++i) {
    const Plot& p = plot_files[i];
    // The length must match exactly, so prefix, year and suffix cannot overlap or leave a gap:
    // pumpgrid2010.dat is 8 + 4 + 4 characters.
    std::string_view pre = p.prefix, suf = p.suffix;
    if (n.size() == pre.size() + 4 + suf.size() && n.starts_with(pre) && n.ends_with(suf) &&
        digits(n.substr(pre.size(), 4), 4)) {
      k.year = number(n.substr(pre.size(), 4));
      // The prefix serves as the extension here; the one entry whose prefix is empty gets "migrid"
      // so that ext is not left blank.
      k.ext = *p.prefix ? p.prefix : "migrid";
      k.what = p.what;
      k.unit = p.unit;
      k.plot = true;
      k.known = true;
      k.order = 10 + int(i);
      return k;
    }
  }
  return std::nullopt;
}

}  // namespace arraytool
