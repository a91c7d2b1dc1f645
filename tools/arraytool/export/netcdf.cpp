// The NetCDF file of a period: one variable per kind of array over time, y and
// x, following the CF conventions; monthly arrays at the middle of their month,
// annual arrays at the middle of their year, both with their bounds; beside
// each variable a flag variable of its cells' states.
#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "export/export.h"

namespace arraytool {

namespace {

// Every netCDF call here passes its status through this function, so a failure leaves the writer
// as an exception naming the file and the part being written.
void check(int status, const std::string& path, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(path + ": cannot write " + what + ": " + nc_strerror(status));
}

// Days from 1900-01-01 to the first of a month of the Gregorian calendar.
long days_since_1900(int year, int month) {
  // Counted from 1 March of year 0, so that leap days fall at the end.
  const int y = month <= 2 ? year - 1 : year;
  // C++ division rounds towards zero, so the 399 is taken off to round a negative year down to its
  // 400-year cycle: year -1 gives era -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // March becomes 0 and February 11, so doy below needs no leap-year case: May gives mp 2 and doy
  // (306 + 2) / 5 = 61, the days of March and April.
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2010-05, era is 5, yoe 10 and doe 3713, so 730485 + 3713 - 719468 = 14730 days after
  // 1970-01-01, and the function returns 40297.
  const long epoch = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  return epoch + 25567;                                  // 1970-01-01 is day 25567 after 1900-01-01
}

// The units of the CF conventions for the units the files carry.
std::string cf_unit(const std::string& unit) {
  // These are the spellings that UDUNITS, the unit library behind the CF conventions, can parse. A
  // unit not listed passes through unchanged.
  if (unit == "acre-feet") return "acre_foot";
  if (unit == "acres") return "acre";
  return unit;
}

// One kind of array at one time step, gathered in stages: plan_period sets the name, kind and
// folders, note_missing the gaps, define_variable the two ids, and put_arrays the cell counts. The
// missing text has to be complete before the variable is defined, because it becomes an attribute
// there.
struct Variable {
  std::string name;
  bool monthly = false;
  ArrayKind kind;  // of its first file
  std::set<std::string> folders;  // of its files
  int id = -1;
  int flag = -1;  // the variable of its cells' states
  long asterisks = 0, not_finite = 0;
  std::string missing;    // an ensemble: "NAME: 2010-05 2010-06; ..." of the arrays left as fill values
  long missing_count = 0;
};

// Owns the netCDF handle and adds the path to the error of each call. It cannot be copied, since
// two owners would close the same id.
class File {
 public:
  File(const std::string& path) : path_(path) {
    // NC_CLOBBER replaces an existing file at once, so input that can be refused from its names
    // alone has to be refused before a File is made.
    check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_), path, "the file");
  }
  ~File() {
    // This close serves the path of an exception: its status is dropped because a destructor must
    // not throw. A successful run calls close() instead.
    if (id_ >= 0) nc_close(id_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int id() const { return id_; }
  void close() {
    const int s = nc_close(id_);
    // The id is cleared before the status is checked, so that when check throws, the destructor
    // does not close the same id again.
    id_ = -1;
    check(s, path_, "the file");
  }
  int dim(const char* name, std::size_t n) {
    int d;
    check(nc_def_dim(id_, name, n, &d), path_, std::string("the dimension ") + name);
    return d;
  }
  // An empty dims makes a scalar variable, which is how crs is defined. The order of dims is the
  // storage order, with the last one varying fastest.
  int var(const std::string& name, nc_type type, std::vector<int> dims) {
    int v;
    check(nc_def_var(id_, name.c_str(), type, int(dims.size()), dims.data(), &v), path_, "the variable " + name);
    return v;
  }
  void text(int var, const char* att, const std::string& value) {
    check(nc_put_att_text(id_, var, att, value.size(), value.c_str()), path_, std::string("the attribute ") + att);
  }
  void count(int var, const char* att, long long value) {
    check(nc_put_att_longlong(id_, var, att, NC_INT64, 1, &value), path_, std::string("the attribute ") + att);
  }
  // start and count need one entry per dimension of the variable, and values must hold the product
  // of the counts.
  void put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
           const double* values, const std::string& what) {
    check(nc_put_vara_double(id_, var, start.data(), count.data(), values), path_, what);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int id_ = -1;
};

// A time axis: its points (middles) and bounds in days since 1900-01-01.
void time_axis(File& f, int var, const char* long_name, const char* bounds_name) {
  f.text(var, "standard_name", "time");
  f.text(var, "long_name", long_name);
  // The origin has to stay the one that days_since_1900 counts from; changing only one of them
  // would shift every date in the file.
  f.text(var, "units", "days since 1900-01-01 00:00:00");
  f.text(var, "calendar", "standard");
  f.text(var, "axis", "T");
  f.text(var, "bounds", bounds_name);
}

// A span runs from the first day of a period to the first day of the next, so neighbouring bounds
// meet without a gap. May 2010 is 40297 to 40328 with its middle at 40312.5, noon on 16 May;
// dividing as double keeps that half day.
void put_axis(File& f, int var, int bounds, const std::vector<std::pair<long, long>>& spans, const char* what) {
  std::vector<double> mid, b;
  for (auto [from, to] : spans) {
    mid.push_back(double(from + to) / 2);
    b.push_back(double(from));
    b.push_back(double(to));
  }
  f.put(var, {0}, {spans.size()}, mid.data(), what);
  // The bounds are laid out as from, to, from, to, which matches the (time, nv) order of the
  // bounds variable.
  f.put(bounds, {0, 0}, {spans.size(), 2}, b.data(), what);
}


// The names the file gives its own variables and dimensions.
const std::set<std::string> reserved = {"nv",     "time",   "time_bnds", "year", "year_bnds",   "y", "x",
                                        "row",    "column", "active",    "crs",  "realization", "name_strlen"};

// A variable name from an extension: letters, digits and underscores, not
// starting with a digit, none of the file's own names and none taken.
std::string safe_name(const std::string& wanted, std::set<std::string>& taken) {
  // The steps run in this order because replacing characters and adding the "v" can themselves
  // produce a name that is in use. An extension "time" becomes "time_array", "2a" becomes "v2a",
  // and an empty one becomes "v".
  std::string name;
  for (char c : wanted) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "v" + name;
  while (reserved.count(name) || taken.count(name) || taken.count(name + "_flag")) name += "_array";
  taken.insert(name);
  // The flag variable's name is claimed together with the variable's own, so a later extension
  // such as "a-flag" cannot collide with the flags of "a": it becomes "a_flag_array".
  taken.insert(name + "_flag");
  return name;
}

// The variables and axes of a period, from the names of its files.
struct Period {
  std::map<std::pair<std::string, bool>, Variable> vars;  // (ext, monthly)
  // These point into vars, whose nodes keep their addresses when the map grows or is moved. A copy
  // of a Period would still point into the one it was copied from.
  std::vector<Variable*> order;
  std::vector<std::pair<int, int>> months;
  std::vector<int> years;
  const char* year_axis = "year";  // "time" when the file holds no monthly arrays
};

// Works from the kinds and paths alone and opens no array file. Names are given only after
// sorting, so they do not depend on the order in which the files were listed.
Period plan_period(const std::vector<PeriodFile>& files) {
  Period p;
  std::set<std::pair<int, int>> months;
  std::set<int> years;
  for (const PeriodFile& f : files) {
    // A month of 0 marks an annual array. The same extension can occur both ways and then makes
    // two variables, since each has a different time axis.
    const bool monthly = f.kind.month > 0;
    if (monthly)
      months.insert({f.kind.year, f.kind.month});
    else
      years.insert(f.kind.year);
    Variable& v = p.vars[{f.kind.ext, monthly}];
    // No folders yet means that this is the variable's first file: the insert further down always
    // adds an entry, even if it is an empty string.
    if (v.folders.empty()) {
      v.monthly = monthly;
      v.kind = f.kind;
    }
    v.folders.insert(f.folder.empty() ? std::filesystem::path(f.path).parent_path().string() : f.folder);
  }
  // The sets leave each axis sorted and without duplicates. place() relies on that for its binary
  // search, and a CF time coordinate has to be monotonic.
  p.months.assign(months.begin(), months.end());
  p.years.assign(years.begin(), years.end());
  if (p.months.empty()) p.year_axis = "time";
  for (auto& [key, v] : p.vars) p.order.push_back(&v);
  std::stable_sort(p.order.begin(), p.order.end(), [](const Variable* a, const Variable* b) {
    // The monthly flags are compared crosswise, b's on the left, so that the monthly variable
    // comes before the annual one of the same extension.
    return std::tie(a->kind.order, a->kind.ext, b->monthly) < std::tie(b->kind.order, b->kind.ext, a->monthly);
  });
  std::set<std::string> taken;
  for (Variable* v : p.order) {
    // When an extension has both kinds, the monthly variable keeps the plain name and the annual
    // one gets "_year"; an annual kind on its own keeps the plain name too.
    const bool both = !v->monthly && p.vars.count({v->kind.ext, true});
    v->name = safe_name(both ? v->kind.ext + "_year" : v->kind.ext, taken);
  }
  return p;
}

// The comment attribute is put together from the axes that this file really has, so its text
// follows the same conditions as define_axes.
void define_globals(File& f, const PeriodContext& c, const Period& p) {
  const int g = NC_GLOBAL;
  f.text(g, "Conventions", "CF-1.8");
  f.text(g, "title", c.realizations.empty() ? "Input arrays of the groundwater model"
                                            : "Input arrays of the groundwater model: an ensemble");
  f.text(g, "source", "arraytool export of the arrays of the model input builders");
  if (!c.history.empty()) f.text(g, "history", c.history);
  std::string axes;
  if (!c.realizations.empty()) axes = "Each variable's second axis, after time, is the realization of the ensemble. ";
  if (!p.months.empty()) axes += "Monthly arrays on the time axis (middle of the month). ";
  if (!p.years.empty())
    axes += std::string("Annual arrays on the ") + p.year_axis + " axis (middle of the year). ";
  f.text(g, "comment",
         axes + "x and y are the cell centres in feet of the grid's plane coordinates; row 1 is the northernmost "
                "row, column 1 the westernmost. Each variable's _flag variable tells why a cell holds no value.");
}

// Ids of dimensions and of variables are separate numberings in netCDF, hence the pairs such as
// time and time_var. An id of -1 means not defined. With annual arrays only, the dimension named
// "time" is held in year, and time stays -1.
struct Axes {
  int realization = -1;  // an ensemble's axis after time; -1 for a period
  int time = -1, time_var = -1, time_bnds = -1;  // the monthly axis
  int year = -1, year_var = -1, year_bnds = -1;  // the annual axis
  int y = -1, x = -1, y_var = -1, x_var = -1, row_var = -1, col_var = -1;
};

// A time axis: its points (middles) and bounds in days since 1900-01-01.
void define_time(File& f, int nv, const std::string& name, std::size_t n, const char* long_name, int& dim, int& var,
                 int& bounds) {
  // The dimension and its variable share one name, which is what makes the variable a coordinate
  // variable. The caller must have defined nv already, as the bounds use it.
  dim = f.dim(name.c_str(), n);
  var = f.var(name, NC_DOUBLE, {dim});
  bounds = f.var(name + "_bnds", NC_DOUBLE, {dim, nv});
  time_axis(f, var, long_name, (name + "_bnds").c_str());
}

// The realizations' axis of an ensemble: their names as a character
// coordinate, in the ensemble's order.
void define_realizations(File& f, const std::vector<std::string>& names, Axes& a) {
  // Starts at 1 because a dimension length of 0 is NC_UNLIMITED in netCDF: with empty names only,
  // name_strlen would otherwise become an unlimited dimension.
  std::size_t longest = 1;
  for (const std::string& n : names) longest = std::max(longest, n.size());
  a.realization = f.dim("realization", names.size());
  const int strlen = f.dim("name_strlen", longest);
  const int var = f.var("realization", NC_CHAR, {a.realization, strlen});
  f.text(var, "long_name", "realization of the ensemble");
  f.text(var, "cf_role", "realization_id");
  f.text(var, "_Encoding", "utf-8");  // read as text, not bytes (the names are ASCII)
}

void put_realizations(File& f, const std::vector<std::string>& names) {
  int var, dims[2];
  check(nc_inq_varid(f.id(), "realization", &var), f.path(), "realization");
  check(nc_inq_vardimid(f.id(), var, dims), f.path(), "realization");
  std::size_t longest;
  check(nc_inq_dimlen(f.id(), dims[1], &longest), f.path(), "realization");
  std::string all;
  // The variable is written whole as one block of text, so each name is padded with NUL characters
  // to the full width: "base" beside "dry1a" is stored as four letters and one NUL. The width is
  // the longest name's, so the subtraction cannot go below zero.
  for (const std::string& n : names) all += n + std::string(longest - n.size(), '\0');
  check(nc_put_var_text(f.id(), var, all.data()), f.path(), "realization");
}

// Only defines; the values follow in put_coordinates and put_realizations after nc_enddef. An axis
// without any arrays is left out, and its ids stay -1 as the sign for later steps to skip it.
Axes define_axes(File& f, const Period& p, const PeriodContext& c) {
  const CoordinateSystem& cs = c.crs;
  Axes a;
  if (!c.realizations.empty()) define_realizations(f, c.realizations, a);
  const int nv = f.dim("nv", 2);
  if (!p.months.empty()) define_time(f, nv, "time", p.months.size(), "middle of the month", a.time, a.time_var, a.time_bnds);
  if (!p.years.empty())
    define_time(f, nv, p.year_axis, p.years.size(), "middle of the year", a.year, a.year_var, a.year_bnds);
  a.y = f.dim("y", grid::nrow);
  a.x = f.dim("x", grid::ncol);
  a.y_var = f.var("y", NC_DOUBLE, {a.y});
  f.text(a.y_var, "standard_name", "projection_y_coordinate");
  f.text(a.y_var, "long_name", "y of the cell centre");
  f.text(a.y_var, "units", cs.xy_units);
  f.text(a.y_var, "axis", "Y");
  a.x_var = f.var("x", NC_DOUBLE, {a.x});
  f.text(a.x_var, "standard_name", "projection_x_coordinate");
  f.text(a.x_var, "long_name", "x of the cell centre");
  f.text(a.x_var, "units", cs.xy_units);
  f.text(a.x_var, "axis", "X");
  a.row_var = f.var("row", NC_INT, {a.y});
  f.text(a.row_var, "long_name", "model row (1 is the northernmost)");
  a.col_var = f.var("column", NC_INT, {a.x});
  f.text(a.col_var, "long_name", "model column (1 is the westernmost)");
  return a;
}

// The grid mapping variable; -1 when no system is named.
int define_crs(File& f, const CoordinateSystem& cs) {
  if (cs.wkt.empty()) return -1;
  // A scalar whose value means nothing: readers use its attributes, and the data variables refer
  // to it by name through grid_mapping.
  const int crs = f.var("crs", NC_INT, {});
  f.text(crs, "long_name", "coordinate system of x and y");
  if (!cs.mapping.empty()) f.text(crs, "grid_mapping_name", cs.mapping);
  for (const auto& [name, values] : cs.parameters)
    check(nc_put_att_double(f.id(), crs, name.c_str(), NC_DOUBLE, values.size(), values.data()), f.path(),
          "the attribute " + name);
  f.text(crs, "crs_wkt", cs.wkt);
  // crs_wkt is the attribute of the CF conventions; spatial_ref and GeoTransform are the ones GDAL
  // looks for.
  f.text(crs, "spatial_ref", cs.wkt);
  std::string t;
  for (double v : grid::geotransform) {
    if (!t.empty()) t += ' ';
    // The numbers are written without decimals, which is exact only as long as all six terms of
    // the geotransform are whole.
    t += std::to_string(long(v));
  }
  f.text(crs, "GeoTransform", t);
  return crs;
}

// The boundary as a mask; -1 without a boundary file.
int define_mask(File& f, const PeriodContext& c, const Axes& a, int crs) {
  if (c.active.empty()) return -1;
  const int mask = f.var("active", NC_BYTE, {a.y, a.x});
  // The arguments after the id are shuffle, deflate and level. Shuffle regroups the bytes of wider
  // values and gains nothing for single bytes, so it is off here and on in define_grid_var.
  check(nc_def_var_deflate(f.id(), mask, 0, 1, 4), f.path(), "the variable active");
  f.text(mask, "long_name", "active cell of the model");
  const signed char flags[] = {0, 1};
  check(nc_put_att_schar(f.id(), mask, "flag_values", NC_BYTE, 2, flags), f.path(), "the attribute flag_values");
  f.text(mask, "flag_meanings", "inactive active");
  f.text(mask, "source", c.boundary);
  if (crs >= 0) f.text(mask, "grid_mapping", "crs");
  return mask;
}

// A variable over (time, y, x), or (time, realization, y, x) for an
// ensemble (time first, as CDO reads it), chunked by array and compressed.
int define_grid_var(File& f, const std::string& name, nc_type type, int time, const Axes& a, int crs) {
  std::vector<int> dims = {time, a.y, a.x};
  // A chunk is exactly one array, the unit in which put_arrays writes, so each chunk is compressed
  // once and reading one month unpacks only that month.
  std::vector<std::size_t> chunk = {1, std::size_t(grid::nrow), std::size_t(grid::ncol)};
  // For an ensemble the dimensions become time, realization, y, x and the chunk 1, 1, nrow, ncol.
  // The start built in put_arrays has to follow the same order.
  if (a.realization >= 0) dims.insert(dims.begin() + 1, a.realization), chunk.insert(chunk.begin(), 1);
  const int v = f.var(name, type, dims);
  check(nc_def_var_chunking(f.id(), v, NC_CHUNKED, chunk.data()), f.path(), "the variable " + name);
  check(nc_def_var_deflate(f.id(), v, 1, 1, 1), f.path(), "the variable " + name);
  if (crs >= 0) f.text(v, "grid_mapping", "crs");
  return v;
}

std::string joined(const std::set<std::string>& names) {
  std::string s;
  // A file given without a folder has an empty parent path, which is shown as "." so that the list
  // has no blank entry.
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + (n.empty() ? std::string(".") : n);
  return s;
}

void define_variable(File& f, Variable& v, const Period& p, const Axes& a, int crs) {
  // The dimension's id, not the variable's. For annual arrays it is year even when that dimension
  // is named "time" in the file.
  const int time = v.monthly ? a.time : a.year;
  v.id = define_grid_var(f, v.name, NC_DOUBLE, time, a, crs);
  // The 0 keeps filling switched on. A slot that no file writes then reads as nodata, the same
  // number that cells without a value get, and only the flag variable tells the two apart. The
  // type behind the pointer must match the variable's type.
  check(nc_def_var_fill(f.id(), v.id, 0, &nodata), f.path(), "the variable " + v.name);
  f.text(v.id, "long_name", v.kind.what);
  if (!v.kind.unit.empty()) f.text(v.id, "units", cf_unit(v.kind.unit));
  // Monthly arrays and annual volumes are sums over their month or year.
  if (v.monthly)
    f.text(v.id, "cell_methods", "time: sum");
  else if (v.kind.unit == "acre-feet")
    f.text(v.id, "cell_methods", std::string(p.year_axis) + ": sum");
  f.text(v.id, "source", "the array files ." + v.kind.ext + " of " + joined(v.folders));
  // Keeps the link to the files when the name was altered, as for an annual kind renamed with
  // "_year" or an extension with characters not allowed in names.
  if (v.name != v.kind.ext) f.text(v.id, "file_extension", v.kind.ext);
  if (!v.missing.empty()) {
    f.text(v.id, "missing_arrays", v.missing);
    f.text(v.id, "comment", "The realizations and times named by missing_arrays have no array (a year that failed "
                            "or did not run): fill values, flag -1.");
  }
  const std::string flag = v.name + "_flag";
  f.text(v.id, "ancillary_variables", flag);
  v.flag = define_grid_var(f, flag, NC_BYTE, time, a, crs);
  // Lies outside the states 0 to 3, so a cell of an array that was never written cannot be taken
  // for one with a state. The type has to be signed for this.
  const signed char none = -1;
  check(nc_def_var_fill(f.id(), v.flag, 0, &none), f.path(), "the variable " + flag);
  f.text(v.flag, "long_name", "state of the cells of " + v.name);
  f.text(v.flag, "standard_name", "status_flag");
  const signed char states[] = {0, 1, 2, 3};
  check(nc_put_att_schar(f.id(), v.flag, "flag_values", NC_BYTE, 4, states), f.path(), "the attribute flag_values");
  f.text(v.flag, "flag_meanings", cell_state_meanings);
}

void put_coordinates(File& f, const Period& p, const Axes& a) {
  std::vector<std::pair<long, long>> spans;
  // The end of a month is the first day of the next one; December has to step into January of the
  // following year, since days_since_1900 expects months 1 to 12.
  for (auto [yr, m] : p.months)
    spans.push_back({days_since_1900(yr, m), m == 12 ? days_since_1900(yr + 1, 1) : days_since_1900(yr, m + 1)});
  if (a.time_var >= 0) put_axis(f, a.time_var, a.time_bnds, spans, "the time axis");
  spans.clear();
  for (int yr : p.years) spans.push_back({days_since_1900(yr, 1), days_since_1900(yr + 1, 1)});
  if (a.year_var >= 0) put_axis(f, a.year_var, a.year_bnds, spans, "the year axis");
  std::vector<double> ys, xs;
  std::vector<int> rows, cols;
  // Index 0 of y is row 1, the northernmost, so y falls along its axis. The arrays are in node
  // order, row by row from the north, and can therefore be written without rearranging.
  for (int i = 1; i <= grid::nrow; ++i) ys.push_back(grid::centre_y(i)), rows.push_back(i);
  for (int j = 1; j <= grid::ncol; ++j) xs.push_back(grid::centre_x(j)), cols.push_back(j);
  f.put(a.y_var, {0}, {ys.size()}, ys.data(), "y");
  f.put(a.x_var, {0}, {xs.size()}, xs.data(), "x");
  check(nc_put_var_int(f.id(), a.row_var, rows.data()), f.path(), "row");
  check(nc_put_var_int(f.id(), a.col_var, cols.data()), f.path(), "column");
}

// Where each file's array goes: its variable and index on the variable's
// axis, every slot named once.
std::vector<std::pair<Variable*, std::size_t>> place(const std::vector<PeriodFile>& files, Period& p) {
  // Holds the path of the first file seen for each slot, so the error can name both files. For a
  // period without realizations the middle part of the key stays at its default of 0.
  std::map<std::tuple<std::string, std::size_t, std::size_t>, std::string> placed;  // (variable, realization, index) -> file
  std::vector<std::pair<Variable*, std::size_t>> slot;
  for (const PeriodFile& f : files) {
    Variable& v = p.vars.at({f.kind.ext, f.kind.month > 0});
    // The searched month or year is sure to be found, because plan_period built the axes from
    // these same files; the position is the index in the file.
    const std::size_t t =
        v.monthly ? std::size_t(std::lower_bound(p.months.begin(), p.months.end(),
                                                 std::pair<int, int>{f.kind.year, f.kind.month}) -
                                p.months.begin())
                  : std::size_t(std::lower_bound(p.years.begin(), p.years.end(), f.kind.year) - p.years.begin());
    if (auto [at, fresh] = placed.emplace(std::make_tuple(v.name, f.realization, t), f.path); !fresh)
      throw std::runtime_error(f.path + ": " + f.kind.title() + " is also in " + at->second + ": name each run once");
    // Result i belongs to files[i], which note_missing and put_arrays rely on. The pointers lead
    // into p, so p has to outlive the result.
    slot.push_back({&v, t});
  }
  return slot;
}

// An ensemble: the arrays that a realization lacks while another has them,
// named on their variable.
void note_missing(const std::vector<PeriodFile>& files, const std::vector<std::pair<Variable*, std::size_t>>& slot,
                  const std::vector<std::string>& realizations, const Period& p) {
  // Only times that at least one realization holds for the variable get an entry. A time that all
  // of them lack is therefore neither named nor counted, although its slots hold fill values if
  // the axis has it.
  std::map<Variable*, std::map<std::size_t, std::set<std::size_t>>> held;  // variable -> index -> realizations
  for (std::size_t i = 0; i < files.size(); ++i) held[slot[i].first][slot[i].second].insert(files[i].realization);
  for (auto& [v, at] : held)
    for (std::size_t r = 0; r < realizations.size(); ++r) {
      std::string which;
      for (const auto& [t, by] : at) {
        // If index 0 is held by realizations 0 and 1 and index 1 by 0 alone, realization 1 gets
        // index 1 named, for instance as "dry: 2010-06".
        if (by.count(r)) continue;
        char label[16];
        if (v->monthly)
          std::snprintf(label, sizeof label, " %04d-%02d", p.months[t].first, p.months[t].second);
        else
          std::snprintf(label, sizeof label, " %04d", p.years[t]);
        which += label;
        ++v->missing_count;
      }
      if (!which.empty()) v->missing += (v->missing.empty() ? "" : "; ") + realizations[r] + ":" + which;
    }
}

// The arrays and their flags: the next file is read while one is compressed
// and written.
void put_arrays(File& f, const std::vector<PeriodFile>& files, const PeriodContext& context,
                const std::vector<std::pair<Variable*, std::size_t>>& slot, PeriodSummary& s) {
  // Runs on another thread and only reads files and context. The calls on f stay on the calling
  // thread, as the netCDF library is not thread-safe.
  auto load = [&](std::size_t i) {
    const grid::ArrayFile a = grid::read_array_file(files[i].path);
    return export_array(a, context.active, files[i].path, files[i].kind);
  };
  // The destructor of a future from std::async waits for its task. If a write below throws, the
  // function is not left while the task still uses its arguments.
  std::future<ExportArray> next;
  if (!files.empty()) next = std::async(std::launch::async, load, 0);
  std::vector<std::size_t> count = {1, std::size_t(grid::nrow), std::size_t(grid::ncol)};
  if (!context.realizations.empty()) count.insert(count.begin(), 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Waits for the read, and rethrows here whatever the read or the conversion threw. At most two
    // arrays are in work at a time: this one and the next.
    const ExportArray e = next.get();
    if (i + 1 < files.size()) next = std::async(std::launch::async, load, i + 1);
    Variable& v = *slot[i].first;
    // The start is {time, 0, 0}, or {time, realization, 0, 0} for an ensemble, and covers one
    // whole array together with count. The flags use the same pair.
    std::vector<std::size_t> start = {slot[i].second, 0, 0};
    if (!context.realizations.empty()) start.insert(start.begin() + 1, files[i].realization);
    f.put(v.id, start, count, e.value.data(), "the array of " + files[i].path);
    std::vector<signed char> states;
    for (CellState c : e.state) states.push_back(static_cast<signed char>(c));
    check(nc_put_vara_schar(f.id(), v.flag, start.data(), count.data(), states.data()), f.path(),
          "the flags of " + files[i].path);
    v.asterisks += e.asterisks;
    v.not_finite += e.not_finite;
    ++s.arrays;
  }
}

// The counts of cells without a value, known once every array is written.
void put_counts(File& f, const Period& p, const PeriodSummary& s) {
  // The attributes are new, so the file goes back to define mode after nc_enddef. No second
  // nc_enddef is needed, since nc_close ends that mode.
  check(nc_redef(f.id()), f.path(), "the counts of cells without a value");
  for (const Variable* v : p.order) {
    f.count(v->id, "asterisk_cells", v->asterisks);
    f.count(v->id, "not_finite_cells", v->not_finite);
  }
  f.count(NC_GLOBAL, "asterisk_cells", s.asterisks);
  f.count(NC_GLOBAL, "not_finite_cells", s.not_finite);
  // A number here, whereas the attribute of the same name on a variable is the text listing
  // realizations and times.
  if (s.missing > 0) f.count(NC_GLOBAL, "missing_arrays", s.missing);
}

}  // namespace

PeriodSummary write_period(const std::vector<PeriodFile>& files, const PeriodContext& c, const std::string& path) {
  // Planning, placing and noting gaps come before File f, so a duplicate array is refused while a
  // file already at path is still untouched.
  Period p = plan_period(files);
  const std::vector<std::pair<Variable*, std::size_t>> slot = place(files, p);
  if (!c.realizations.empty()) note_missing(files, slot, c.realizations, p);
  File f(path);
  define_globals(f, c, p);
  const Axes axes = define_axes(f, p, c);
  const int crs = define_crs(f, c.crs);
  const int mask = define_mask(f, c, axes, crs);
  for (Variable* v : p.order) define_variable(f, *v, p, axes, crs);
  // Dimensions, variables, fill values, chunking and compression have to be settled before this
  // call; the values are written after it.
  check(nc_enddef(f.id()), path, "the definitions");

  put_coordinates(f, p, axes);
  if (!c.realizations.empty()) put_realizations(f, c.realizations);
  if (crs >= 0) {
    const int zero = 0;
    check(nc_put_var_int(f.id(), crs, &zero), path, "crs");
  }
  if (mask >= 0) {
    // std::vector<bool> packs its elements as bits and offers no array to pass on, so the mask is
    // copied to one byte per cell.
    const std::vector<signed char> m(c.active.begin(), c.active.end());
    check(nc_put_var_schar(f.id(), mask, m.data()), path, "active");
  }
  PeriodSummary s;
  put_arrays(f, files, c, slot, s);
  for (const Variable* v : p.order)
    s.asterisks += v->asterisks, s.not_finite += v->not_finite, s.missing += v->missing_count;
  put_counts(f, p, s);
  // Closed explicitly because buffered data may reach the disk only now: a failure here throws,
  // whereas the destructor would drop it.
  f.close();
  s.variables = int(p.vars.size());
  s.months = int(p.months.size());
  s.years = int(p.years.size());
  return s;
}

}  // namespace arraytool
