// The NetCDF file of a period: one variable per kind of array over time, y and
// x, following the CF conventions; monthly arrays at the middle of their month,
// annual arrays at the middle of their year, both with their bounds.
#include <netcdf.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "export/export.h"

namespace arraytool {

namespace {

void check(int status, const std::string& path, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(path + ": cannot write " + what + ": " + nc_strerror(status));
}

// Days from 1900-01-01 to the first of a month of the Gregorian calendar.
long days_since_1900(int year, int month) {
  // Counted from 1 March of year 0, so that leap days fall at the end.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long epoch = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  return epoch + 25567;                                  // 1970-01-01 is day 25567 after 1900-01-01
}

// The units of the CF conventions for the units the files carry.
std::string cf_unit(const std::string& unit) {
  if (unit == "acre-feet") return "acre_foot";
  if (unit == "acres") return "acre";
  return unit;
}

struct Variable {
  std::string name;
  bool monthly = false;
  ArrayKind kind;  // of its first file
  int id = -1;
};

class File {
 public:
  File(const std::string& path) : path_(path) {
    check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_), path, "the file");
  }
  ~File() {
    if (id_ >= 0) nc_close(id_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int id() const { return id_; }
  void close() {
    const int s = nc_close(id_);
    id_ = -1;
    check(s, path_, "the file");
  }
  int dim(const char* name, std::size_t n) {
    int d;
    check(nc_def_dim(id_, name, n, &d), path_, std::string("the dimension ") + name);
    return d;
  }
  int var(const std::string& name, nc_type type, std::vector<int> dims) {
    int v;
    check(nc_def_var(id_, name.c_str(), type, int(dims.size()), dims.data(), &v), path_, "the variable " + name);
    return v;
  }
  void text(int var, const char* att, const std::string& value) {
    check(nc_put_att_text(id_, var, att, value.size(), value.c_str()), path_, std::string("the attribute ") + att);
  }
  void number(int var, const char* att, double value) {
    check(nc_put_att_double(id_, var, att, NC_DOUBLE, 1, &value), path_, std::string("the attribute ") + att);
  }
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
  f.text(var, "units", "days since 1900-01-01 00:00:00");
  f.text(var, "calendar", "standard");
  f.text(var, "axis", "T");
  f.text(var, "bounds", bounds_name);
}

void put_axis(File& f, int var, int bounds, const std::vector<std::pair<long, long>>& spans, const char* what) {
  std::vector<double> mid, b;
  for (auto [from, to] : spans) {
    mid.push_back(double(from + to) / 2);
    b.push_back(double(from));
    b.push_back(double(to));
  }
  f.put(var, {0}, {spans.size()}, mid.data(), what);
  f.put(bounds, {0, 0}, {spans.size(), 2}, b.data(), what);
}

}  // namespace

PeriodSummary write_period(const std::vector<PeriodFile>& files, const std::vector<bool>& active,
                           const std::string& boundary, const std::string& path, const CoordinateSystem& cs) {
  // The axes and the variables, from the names of the files.
  std::set<std::pair<int, int>> months;
  std::set<int> years;
  std::map<std::pair<std::string, bool>, Variable> vars;  // (ext, monthly)
  for (const PeriodFile& p : files) {
    const bool monthly = p.kind.month > 0;
    if (monthly)
      months.insert({p.kind.year, p.kind.month});
    else
      years.insert(p.kind.year);
    Variable& v = vars[{p.kind.ext, monthly}];
    if (v.name.empty()) {
      v.name = p.kind.ext;
      v.monthly = monthly;
      v.kind = p.kind;
    }
  }
  for (auto& [key, v] : vars)
    if (!v.monthly && vars.count({key.first, true})) v.name += "_year";
  std::vector<Variable*> order;
  for (auto& [key, v] : vars) order.push_back(&v);
  std::stable_sort(order.begin(), order.end(), [](const Variable* a, const Variable* b) {
    return std::tie(a->kind.order, a->name) < std::tie(b->kind.order, b->name);
  });
  const std::vector<std::pair<int, int>> month_list(months.begin(), months.end());
  const std::vector<int> year_list(years.begin(), years.end());

  File f(path);
  const int nv = f.dim("nv", 2);
  const int time = month_list.empty() ? -1 : f.dim("time", month_list.size());
  const int year = year_list.empty() ? -1 : f.dim("year", year_list.size());
  const int y = f.dim("y", grid::nrow);
  const int x = f.dim("x", grid::ncol);
  const int g = NC_GLOBAL;
  f.text(g, "Conventions", "CF-1.8");
  f.text(g, "title", "Input arrays of the groundwater model");
  f.text(g, "source", "arraytool export of the arrays of the model input builders");
  f.text(g, "comment",
         "Monthly arrays on the time axis (middle of the month), annual arrays on the year axis (middle of the "
         "year). x and y are the cell centres in feet of the grid's plane coordinates; row 1 is the northernmost "
         "row, column 1 the westernmost.");

  int time_var = -1, time_bnds = -1, year_var = -1, year_bnds = -1;
  if (time >= 0) {
    time_var = f.var("time", NC_DOUBLE, {time});
    time_bnds = f.var("time_bnds", NC_DOUBLE, {time, nv});
    time_axis(f, time_var, "middle of the month", "time_bnds");
  }
  if (year >= 0) {
    year_var = f.var("year", NC_DOUBLE, {year});
    year_bnds = f.var("year_bnds", NC_DOUBLE, {year, nv});
    time_axis(f, year_var, "middle of the year", "year_bnds");
  }
  const int y_var = f.var("y", NC_DOUBLE, {y});
  f.text(y_var, "standard_name", "projection_y_coordinate");
  f.text(y_var, "long_name", "y of the cell centre");
  f.text(y_var, "units", cs.xy_units);
  f.text(y_var, "axis", "Y");
  const int x_var = f.var("x", NC_DOUBLE, {x});
  f.text(x_var, "standard_name", "projection_x_coordinate");
  f.text(x_var, "long_name", "x of the cell centre");
  f.text(x_var, "units", cs.xy_units);
  f.text(x_var, "axis", "X");
  const int row_var = f.var("row", NC_INT, {y});
  f.text(row_var, "long_name", "model row (1 is the northernmost)");
  const int col_var = f.var("column", NC_INT, {x});
  f.text(col_var, "long_name", "model column (1 is the westernmost)");

  int crs = -1;
  if (!cs.wkt.empty()) {
    crs = f.var("crs", NC_INT, {});
    f.text(crs, "long_name", "coordinate system of x and y");
    if (!cs.mapping.empty()) f.text(crs, "grid_mapping_name", cs.mapping);
    for (const auto& [name, values] : cs.parameters)
      check(nc_put_att_double(f.id(), crs, name.c_str(), NC_DOUBLE, values.size(), values.data()), path,
            "the attribute " + name);
    f.text(crs, "crs_wkt", cs.wkt);
    f.text(crs, "spatial_ref", cs.wkt);
    double gt[6];
    std::copy(std::begin(grid::geotransform), std::end(grid::geotransform), gt);
    std::string t;
    for (double v : gt) {
      if (!t.empty()) t += ' ';
      t += std::to_string(long(v));
    }
    f.text(crs, "GeoTransform", t);
  }
  auto data_var = [&](const std::string& name, std::vector<int> dims) {
    const int v = f.var(name, NC_DOUBLE, dims);
    std::vector<std::size_t> chunk;
    for (std::size_t i = 0; i + 2 < dims.size(); ++i) chunk.push_back(1);
    chunk.push_back(grid::nrow);
    chunk.push_back(grid::ncol);
    check(nc_def_var_chunking(f.id(), v, NC_CHUNKED, chunk.data()), path, "the variable " + name);
    check(nc_def_var_deflate(f.id(), v, 1, 1, 1), path, "the variable " + name);
    if (crs >= 0) f.text(v, "grid_mapping", "crs");
    return v;
  };
  int mask = -1;
  if (!active.empty()) {
    mask = f.var("active", NC_BYTE, {y, x});
    check(nc_def_var_deflate(f.id(), mask, 0, 1, 4), path, "the variable active");
    f.text(mask, "long_name", "active cell of the model");
    const signed char flags[] = {0, 1};
    check(nc_put_att_schar(f.id(), mask, "flag_values", NC_BYTE, 2, flags), path, "the attribute flag_values");
    f.text(mask, "flag_meanings", "inactive active");
    f.text(mask, "source", boundary);
    if (crs >= 0) f.text(mask, "grid_mapping", "crs");
  }
  for (Variable* v : order) {
    v->id = data_var(v->name, v->monthly ? std::vector<int>{time, y, x} : std::vector<int>{year, y, x});
    check(nc_def_var_fill(f.id(), v->id, 0, &nodata), path, "the variable " + v->name);
    f.text(v->id, "long_name", v->kind.what);
    if (!v->kind.unit.empty()) f.text(v->id, "units", cf_unit(v->kind.unit));
    if (v->monthly) f.text(v->id, "cell_methods", "time: sum");
  }
  check(nc_enddef(f.id()), path, "the definitions");

  // Coordinates.
  std::vector<std::pair<long, long>> spans;
  for (auto [yr, m] : month_list)
    spans.push_back({days_since_1900(yr, m), m == 12 ? days_since_1900(yr + 1, 1) : days_since_1900(yr, m + 1)});
  if (time_var >= 0) put_axis(f, time_var, time_bnds, spans, "the time axis");
  spans.clear();
  for (int yr : year_list) spans.push_back({days_since_1900(yr, 1), days_since_1900(yr + 1, 1)});
  if (year_var >= 0) put_axis(f, year_var, year_bnds, spans, "the year axis");
  std::vector<double> ys, xs;
  for (int i = 1; i <= grid::nrow; ++i) ys.push_back(grid::centre_y(i));
  for (int j = 1; j <= grid::ncol; ++j) xs.push_back(grid::centre_x(j));
  f.put(y_var, {0}, {ys.size()}, ys.data(), "y");
  f.put(x_var, {0}, {xs.size()}, xs.data(), "x");
  std::vector<int> rows, cols;
  for (int i = 1; i <= grid::nrow; ++i) rows.push_back(i);
  for (int j = 1; j <= grid::ncol; ++j) cols.push_back(j);
  std::size_t zero = 0, nr = rows.size(), nc = cols.size();
  check(nc_put_vara_int(f.id(), row_var, &zero, &nr, rows.data()), path, "row");
  check(nc_put_vara_int(f.id(), col_var, &zero, &nc, cols.data()), path, "column");
  if (crs >= 0) {
    int zero_int = 0;
    check(nc_put_var_int(f.id(), crs, &zero_int), path, "crs");
  }
  if (mask >= 0) {
    std::vector<signed char> m(active.begin(), active.end());
    check(nc_put_var_schar(f.id(), mask, m.data()), path, "active");
  }

  // The slice of each file, every slot named once.
  std::map<std::tuple<std::string, int>, std::string> placed;  // (variable, index) -> file
  std::vector<std::pair<int, std::size_t>> slot;                // variable id, index
  for (const PeriodFile& p : files) {
    const Variable& v = vars.at({p.kind.ext, p.kind.month > 0});
    const std::size_t t =
        v.monthly ? std::size_t(std::lower_bound(month_list.begin(), month_list.end(),
                                                 std::pair<int, int>{p.kind.year, p.kind.month}) -
                                month_list.begin())
                  : std::size_t(std::lower_bound(year_list.begin(), year_list.end(), p.kind.year) - year_list.begin());
    if (auto [at, fresh] = placed.emplace(std::make_tuple(v.name, int(t)), p.path); !fresh)
      throw std::runtime_error(p.path + ": " + p.kind.title() + " is also in " + at->second +
                               ": name each run once");
    slot.push_back({v.id, t});
  }

  // The arrays: the next file is read while one is compressed and written.
  auto load = [&](std::size_t i) {
    const grid::ArrayFile a = grid::read_array_file(files[i].path);
    return export_array(a, active, files[i].path, files[i].kind);
  };
  PeriodSummary s;
  std::future<ExportArray> next;
  if (!files.empty()) next = std::async(std::launch::async, load, 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ExportArray e = next.get();
    if (i + 1 < files.size()) next = std::async(std::launch::async, load, i + 1);
    f.put(slot[i].first, {slot[i].second, 0, 0}, {1, std::size_t(grid::nrow), std::size_t(grid::ncol)},
          e.value.data(), "the array of " + files[i].path);
    ++s.arrays;
  }
  f.close();
  s.variables = int(vars.size());
  s.months = int(month_list.size());
  s.years = int(year_list.size());
  return s;
}

}  // namespace arraytool
