// arraytool export: the GeoTIFF of a file of each layout read back with
// GDAL's own tools, the CSV against the file's own lines, the period file
// opened with xarray, and the command's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "grid/grid.h"
#include "runs.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;

// The value expected in a cell that has nothing to show. It is a whole number small enough to be
// exact in 4 bytes as well as 8, so one constant serves both kinds of band.
constexpr double nodata = -9999.0;

// The numbers that follow "key": in a JSON text, in order (up to the
// closing bracket of its list, or the one number).
std::vector<double> json_numbers(const std::string& json, const std::string& key) {
  std::vector<double> v;
  // Takes the first place where the quoted key is followed directly by a colon. A key that is
  // absent gives an empty list, which then fails the caller's comparison instead of stopping the
  // test here.
  std::size_t p = json.find("\"" + key + "\":");
  if (p == std::string::npos) return v;
  // Steps over the two quotes and the colon as well as the key: 7 characters for "size":.
  p += key.size() + 3;
  while (p < json.size() && (json[p] == ' ' || json[p] == '\n')) ++p;
  const bool list = p < json.size() && json[p] == '[';
  // A lone number ends at a comma, a closing brace or the end of its line, whichever comes first.
  const std::size_t end = list ? json.find(']', p) : json.find_first_of(",}\n", p);
  std::string body = json.substr(list ? p + 1 : p, end - (list ? p + 1 : p));
  // Extraction by >> would stop at a comma, so "326, 165" is turned into "326  165" before it is
  // read.
  for (char& c : body)
    if (c == ',') c = ' ';
  std::istringstream in(body);
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

// One plot-file line per listed cell: x y value iloc jloc node.
std::vector<double> plot_file(const std::string& text) {
  // Starts from 0 everywhere, so a cell the plot file does not list is expected to hold 0, not to
  // be empty.
  std::vector<double> v(std::size_t(grid::nnode), 0.0);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    double x, y, value;
    long iloc, jloc, node;
    // A line that does not give all six numbers is passed over. Nodes count from 1, the vector
    // from 0.
    if (l >> x >> y >> value >> iloc >> jloc >> node) v[std::size_t(node - 1)] = value;
  }
  return v;
}

// Splits at newlines. The newline that ends the text adds no empty entry, so the number of entries
// can be compared with the number of cells asked for.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// A made-up plane system in US survey feet whose area of use holds the grid,
// as a modeller's .prj file would name the data set's own.
constexpr const char* test_system =
    "PROJCRS[\"Plane system of the test grid\",BASEGEOGCRS[\"NAD83\",DATUM[\"North American Datum 1983\","
    "ELLIPSOID[\"GRS 1980\",6378137,298.257222101,LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,"
    "ANGLEUNIT[\"degree\",0.0174532925199433]]],CONVERSION[\"Transverse Mercator, 99 W\",METHOD[\"Transverse "
    "Mercator\",ID[\"EPSG\",9807]],PARAMETER[\"Latitude of natural origin\",0,ANGLEUNIT[\"degree\","
    "0.0174532925199433]],PARAMETER[\"Longitude of natural origin\",-99,ANGLEUNIT[\"degree\",0.0174532925199433]],"
    "PARAMETER[\"Scale factor at natural origin\",0.9996,SCALEUNIT[\"unity\",1]],PARAMETER[\"False easting\","
    "1640416.66666667,LENGTHUNIT[\"US survey foot\",0.304800609601219]],PARAMETER[\"False northing\",0,"
    "LENGTHUNIT[\"US survey foot\",0.304800609601219]]],CS[Cartesian,2],AXIS[\"easting (X)\",east,ORDER[1],"
    "LENGTHUNIT[\"US survey foot\",0.304800609601219]],AXIS[\"northing (Y)\",north,ORDER[2],"
    "LENGTHUNIT[\"US survey foot\",0.304800609601219]],USAGE[SCOPE[\"Tests.\"],BBOX[37,-105,43,-95]]]";

// Writes the test system into the tree as grid.prj, for --crs grid.prj.
void write_test_system() { runs().tree.write("grid.prj", test_system); }

// Runs a shell command line in the tree's root.
testsupport::RunResult shell(const std::string& command) { return runs().tree.run("/bin/sh", {"-c", command}); }

// A sample file, the reader that turns its text into one value per node (node k + 1 at index k),
// and the width of the band its export must have.
struct Layout {
  const char* file;
  std::vector<double> (*read)(const std::string&);
  // True where the export must be Float64. The expected values are then left unrounded and
  // compared by their printed digits.
  bool eight_byte;
};

const Layout layouts[] = {
    {"v12/ks/2010.07.pmp", values_per_line, false},
    {"v11/ks/2010.mi", rows_per_line, false},  // one field written as asterisks
    {"rgen/out/2010.07.rch", list_rows, true},
    {"rgen/bin/2010.07.rch", binary_record, true},
    {"v12/ks/pumpgrid2010.dat", plot_file, false},
};

// What the export must hold in each cell: nothing for inactive cells and
// asterisks, else the file's value (rounded to 4 bytes where the band is);
// and the state of each cell: 0 a value, 1 asterisks, 3 inactive.
std::vector<double> expected_cells(const Layout& l, std::vector<double>* states = nullptr) {
  std::vector<double> v = l.read(runs().tree.read(l.file));
  const std::vector<int>& ibound = sample_ibound();
  if (states) states->assign(v.size(), 0);
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (states) (*states)[k] = ibound[k] == 0 ? 3 : std::isnan(v[k]) ? 1 : 0;
    if (ibound[k] == 0 || std::isnan(v[k]))
      v[k] = nodata;
    else if (!l.eight_byte)
      v[k] = double(float(v[k]));
  }
  return v;
}

TEST(Export, GeoTiffOfEachLayoutReadBackByGdal) {
  const Runs& r = runs();
  write_test_system();
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.file);
    const auto res = arraytool({"export", l.file, "--to", "tif", "--ibound", "static/02.ibound", "--crs", "grid.prj"});
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string name = std::string(l.file).substr(std::string(l.file).rfind('/') + 1);
    const std::string tif = "tif/" + name + ".tif";
    EXPECT_NE(res.out.find(tif), std::string::npos) << res.out;
    std::vector<double> states;
    const std::vector<double> want = expected_cells(l, &states);
    const long asterisks = std::count(states.begin(), states.end(), 1.0);
    // The asterisk cells are counted on the `->` line and in the metadata.
    EXPECT_EQ(res.out.find("written as asterisks") != std::string::npos, asterisks > 0) << res.out;
    if (asterisks > 0) {
      std::string told = "(";  // built by appending: g++ 12 warns falsely of "(" + a string
      told += std::to_string(asterisks);
      told += asterisks == 1 ? " cell" : " cells";
      told += " written as asterisks: no value, flagged)";
      EXPECT_NE(res.out.find(told), std::string::npos) << res.out;
    }

    const auto info = shell("gdalinfo -json " + tif);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json_numbers(info.out, "size"), (std::vector<double>{326, 165}));
    EXPECT_EQ(json_numbers(info.out, "geoTransform"),
              (std::vector<double>{266023, 5280, 0, 14964006, 0, -5280}));
    EXPECT_EQ(json_numbers(info.out, "noDataValue"), std::vector<double>{nodata});
    EXPECT_NE(info.out.find(l.eight_byte ? "\"type\":\"Float64\"" : "\"type\":\"Float32\""), std::string::npos);
    EXPECT_NE(info.out.find("Plane system of the test grid"), std::string::npos) << "the coordinate system is named";
    EXPECT_NE(info.out.find("\"ASTERISK_CELLS\":\"" + std::to_string(asterisks) + "\""), std::string::npos);

    // Every cell, by its column and row (pixel offsets from the north-west
    // corner), and again by the coordinates of its centre.
    std::string pixels, centres;
    for (int iloc = 1; iloc <= grid::nrow; ++iloc)
      for (int jloc = 1; jloc <= grid::ncol; ++jloc) {
        pixels += std::to_string(jloc - 1) + " " + std::to_string(iloc - 1) + "\n";
        centres += std::to_string(grid::centre_x(jloc)) + " " + std::to_string(grid::centre_y(iloc)) + "\n";
      }
    r.tree.write("pixels.txt", pixels);
    r.tree.write("centres.txt", centres);
    for (const char* query : {"gdallocationinfo -valonly -b 1 ", "gdallocationinfo -valonly -b 1 -geoloc "}) {
      const bool by_centre = std::string(query).find("geoloc") != std::string::npos;
      const auto got = shell(query + tif + (by_centre ? " < centres.txt" : " < pixels.txt"));
      ASSERT_EQ(got.status, 0) << got.err;
      const std::vector<std::string> values = lines(got.out);
      ASSERT_EQ(values.size(), want.size());
      int wrong = 0;
      for (std::size_t k = 0; k < want.size() && wrong < 5; ++k) {
        // Values are printed with 15 significant digits: a 4-byte value read
        // back to 4 bytes, an 8-byte one compared in those digits.
        const double v = std::strtod(values[k].c_str(), nullptr);
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.15g", want[k]);
        if (l.eight_byte ? values[k] != digits : float(v) != float(want[k])) {
          ADD_FAILURE() << query << "node " << k + 1 << ": " << values[k] << ", not " << want[k];
          ++wrong;
        }
      }
    }
    // The second band: why a cell holds no value.
    const auto flags = shell("gdallocationinfo -valonly -b 2 " + tif + " < pixels.txt");
    ASSERT_EQ(flags.status, 0) << flags.err;
    const std::vector<std::string> got = lines(flags.out);
    ASSERT_EQ(got.size(), states.size());
    for (std::size_t k = 0; k < states.size(); ++k)
      ASSERT_EQ(std::strtod(got[k].c_str(), nullptr), states[k]) << "node " << k + 1;
    r.tree.remove("tif");
  }
  r.tree.remove("grid.prj");
  r.tree.remove("pixels.txt");
  r.tree.remove("centres.txt");
}

TEST(Export, CsvOneLinePerActiveCellAsTheFileWritesIt) {
  const Runs& r = runs();
  write_test_system();
  for (const char* file : {"v12/ks/2010.07.pmp", "v11/ks/2010.mi"}) {
    SCOPED_TRACE(file);
    const auto res = arraytool(
        {"export", file, "--format", "csv", "--to", "csv", "--ibound", "static/02.ibound", "--crs", "grid.prj"});
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string name = std::string(file).substr(std::string(file).rfind('/') + 1);
    const std::vector<std::string> csv = lines(r.tree.read("csv/" + name + ".csv"));
    const std::string text = r.tree.read(file);
    const std::vector<double> values = std::string(file).starts_with("v11") ? rows_per_line(text) : values_per_line(text);
    const std::vector<int>& ibound = sample_ibound();
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], "node,row,column,x_ft,y_ft,value_acre_feet,flag");
    std::size_t at = 1;
    int asterisks = 0;
    for (int node = 1; node <= grid::nnode; ++node) {
      if (ibound[std::size_t(node - 1)] == 0) continue;
      ASSERT_LT(at, csv.size());
      int jloc, iloc;
      grid::node_cell(node, jloc, iloc);
      const double v = values[std::size_t(node - 1)];
      char value[32] = "";
      if (!std::isnan(v)) std::snprintf(value, sizeof value, "%.1f", v);
      asterisks += std::isnan(v);
      char want[128];
      std::snprintf(want, sizeof want, "%d,%d,%d,%.0f,%.0f,%s,%s", node, iloc, jloc, double(grid::centre_x(jloc)),
                    double(grid::centre_y(iloc)), value, std::isnan(v) ? "asterisks" : "");
      ASSERT_EQ(csv[at], want);
      ++at;
    }
    EXPECT_EQ(at, csv.size()) << "a line per active cell and no more";
    EXPECT_EQ(asterisks, std::string(file).starts_with("v11") ? 1 : 0) << "the sample's asterisk field";
    // The coordinate system beside the table, in the dialect of .prj files.
    const std::string prj = r.tree.read("csv/" + name + ".prj");
    EXPECT_TRUE(prj.starts_with("PROJCS[")) << prj;
    EXPECT_NE(prj.find("Transverse_Mercator"), std::string::npos) << prj;
  }
  r.tree.remove("csv");
  r.tree.remove("grid.prj");
}

TEST(Export, PeriodFileOpenedWithXarray) {
  const Runs& r = runs();
  write_test_system();
  // wellfluxv11's array with its asterisk field, as a year of its own.
  r.tree.write("ast/2011.mi", r.tree.read("v11/ks/2010.mi"));
  const auto res = arraytool({"export", "--format", "nc", "v12/ks", "sw/ks", "rgen/out", "ast", "--to", "period.nc",
                              "--ibound", "static/02.ibound", "--crs", "grid.prj"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find(" cells written as asterisks: no value, flagged)"), std::string::npos) << res.out;
  const auto check =
      r.tree.run("/usr/bin/python3", {EXPORT_CHECK_PY, ARRAYTOOL, "period.nc", "v12/ks", "sw/ks", "rgen/out", "ast"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  r.tree.remove("period.nc");
  r.tree.remove("grid.prj");
  r.tree.remove("ast");
}

// Extensions that are names of the file's own variables, or no names at all,
// are given safe names; the extension is kept in an attribute.
TEST(Export, PeriodVariablesNamedSafely) {
  const Runs& r = runs();
  const std::string array = r.tree.read("v12/ks/2010.07.pmp");
  for (const char* name : {"odd/2010.07.x", "odd/2010.time", "odd/2010.07.crs", "odd/2010.active"})
    r.tree.write(name, array);
  const auto res = arraytool({"export", "--format", "nc", "odd", "--to", "odd.nc", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 0) << res.err;
  const auto header = shell("ncdump -h odd.nc");
  ASSERT_EQ(header.status, 0) << header.err;
  for (const char* want : {"double x_array(time, y, x)", "double time_array(year, y, x)",
                           "double crs_array(time, y, x)", "double active_array(year, y, x)",
                           "x_array:file_extension = \"x\"", "byte x_array_flag(time, y, x)"})
    EXPECT_NE(header.out.find(want), std::string::npos) << want << "\n" << header.out;
  r.tree.remove("odd");
  r.tree.remove("odd.nc");
}

// CDO keeps one time axis per file: --split gives the monthly and the annual
// kinds a file each, whose time axis CDO reads, and its sums are the totals'.
TEST(Export, SplitCubesReadByCdo) {
  const Runs& r = runs();
  const auto res = arraytool(
      {"export", "--format", "nc", "--split", "v12/ks", "--to", "cube.nc", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find("-> cube-monthly.nc"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("-> cube-annual.nc"), std::string::npos) << res.out;
  EXPECT_FALSE(r.tree.exists("cube.nc"));
  struct Case {
    const char* file;
    const char* steps;
    const char* first;
  };
  for (const Case& c : {Case{"cube-monthly.nc", "time : 6 steps", "2010-05-16 12:00:00"},
                        Case{"cube-annual.nc", "time : 1 step", "2010-07-02 12:00:00"}}) {
    SCOPED_TRACE(c.file);
    const auto info = shell(std::string("cdo -s sinfo ") + c.file);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(c.steps), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.first), std::string::npos) << info.out;
  }
  // The year's sums by CDO against the year totals of arraytool, digit for digit.
  const std::string totals = arraytool({"totals", "--csv", "v12/ks"}).out;
  for (const auto& [var, file, total_of] : {std::tuple{"pmp", "cube-monthly.nc", "2010.*.pmp"},
                                            std::tuple{"agw", "cube-annual.nc", "2010.agw"}}) {
    SCOPED_TRACE(var);
    const auto sum = shell(std::string("cdo -s outputf,%.1f -fldsum -timsum -selname,") + var + " " + file);
    ASSERT_EQ(sum.status, 0) << sum.err;
    const std::size_t row = totals.find(std::string("\n") + total_of + ",");
    ASSERT_NE(row, std::string::npos) << totals;
    const std::string line = totals.substr(row + 1, totals.find('\n', row + 1) - row - 1);
    std::string want = lines(sum.out).at(0);
    want.erase(0, want.find_first_not_of(' '));
    EXPECT_NE(line.find("," + want + ","), std::string::npos) << line << " has not " << want;
  }
  r.tree.remove("cube-monthly.nc");
  r.tree.remove("cube-annual.nc");
}

// An ensemble as runyears leaves it: its table of years and each
// realization's working folder; here wellfluxv12's 2010 of the sample run
// (its .mi has an asterisk field), "alpha" with another July, "gone" failed.
void ensemble_tree(const Runs& r) {
  std::string years =
      "realization,program,year,status,console_warnings,exception_lines,pumping,recharge,acres,lost_af,"
      "discrepancy_percent,unwritten_af\n";
  for (const char* name : {"zeta", "alpha"}) {
    for (const std::string& f : r.tree.list("v12/ks"))
      r.tree.write(std::string("ens/realizations/") + name + "/work-wellfluxv12/ks/" + f, r.tree.read("v12/ks/" + f));
    years += std::string(name) + ",wellfluxv12,2010,ok,0,0,1,1,1,0,0,0\n";
  }
  r.tree.write("ens/realizations/alpha/work-wellfluxv12/ks/2010.07.pmp", r.tree.read("v12/ks/2010.08.pmp"));
  years += "gone,wellfluxv12,2010,FAILED,0,,,,,,,\n";
  r.tree.write("ens/ensemble/years.csv", years);
}

// The arrays of every realization in one cube, the realizations in the
// ensemble's order; a failed realization's arrays are fill values, said on
// stderr and in the variables' attributes. xarray reads each array as the
// realization's text file holds it; CDO reads the realizations as levels.
TEST(Export, EnsembleCubeOpenedWithXarrayAndCdo) {
  const Runs& r = runs();
  ensemble_tree(r);
  const auto res = arraytool({"export", "--ensemble", "ens", "--to", "ens.nc", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find("3 realizations, "), std::string::npos) << res.out;
  EXPECT_NE(res.out.find(" arrays missing in a realization: fill values, flagged -1)"), std::string::npos) << res.out;
  EXPECT_NE(res.err.find("realization gone: no arrays of wellfluxv12 2010 (FAILED): fill values"), std::string::npos)
      << res.err;
  const auto check = r.tree.run("/usr/bin/python3", {EXPORT_ENSEMBLE_CHECK_PY, "ens.nc", "ens", "zeta", "alpha",
                                                     "--missing", "gone"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  ASSERT_EQ(arraytool({"export", "--ensemble", "ens", "--split", "--to", "ens.nc"}).status, 0);
  const auto info = shell("cdo -s sinfo ens-monthly.nc");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("levels=3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("time : 6 steps"), std::string::npos) << info.out;
  for (const char* f : {"ens.nc", "ens-monthly.nc", "ens-annual.nc"}) r.tree.remove(f);

  // What is not an ensemble, or lost an array it says it has, is refused.
  const struct {
    const char* years;  // the table; nullptr: none
    const char* says;
  } refused[] = {
      {nullptr, "ensemble/years.csv: no such file: ens is not the tree of an ensemble"},
      {"year,program\n", "line 1: not the header of a table of an ensemble's years"},
      {"realization,program,year,status,x\n../up,wellfluxv12,2010,ok,\n", "line 2: \"../up\" cannot name a realization"},
      {"realization,program,year,status,x\nzeta,wellfluxv12,2010,ok\n", "line 2: has 4 fields, the header 5"},
      {"realization,program,year,status,x\nzeta,wellfluxv9,2010,ok,\n", "\"wellfluxv9\" is not a program"},
      {"realization,program,year,status,x\nzeta,wellfluxv12,2011,ok,\n",
       "pumpgrid2011.dat: no such file, though ens/ensemble/years.csv has wellfluxv12 2011 of realization zeta as ok"},
  };
  for (const auto& c : refused) {
    if (c.years)
      r.tree.write("ens/ensemble/years.csv", c.years);
    else
      r.tree.remove("ens/ensemble/years.csv");
    const auto bad = arraytool({"export", "--ensemble", "ens", "--to", "ens.nc"});
    EXPECT_EQ(bad.status, 2) << c.says;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    EXPECT_FALSE(r.tree.exists("ens.nc")) << c.says;
  }
  r.tree.remove("ens");
}

TEST(Export, RefusesWhatItCannotDo) {
  const Runs& r = runs();
  r.tree.write("dup/2010.07.pmp", r.tree.read("v12/ks/2010.07.pmp"));
  struct Case {
    std::vector<std::string> args;
    const char* says;
    const char* leaves_no;
  };
  const Case cases[] = {
      {{"export", "v12/ks/2010.07.pmp"}, "--to names where", nullptr},
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--format", "png"}, "--format takes tif, nc or csv", nullptr},
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--crs", "EPSG:99999999"}, "not a coordinate system", "out"},
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--crs", "EPSG:32614"}, "its unit is the metre", "out"},
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--crs", "EPSG:4326"}, "not a plane system", "out"},
      // A State Plane zone that would put the grid in the Arctic: both extents told.
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--crs", "EPSG:3420"},
       "(x 266023 to 1987303 ft, y 14092806 to 14964006 ft) would lie at latitude 69.53 to 71.52, longitude "
       "-105.61 to -93.91, outside the system's area of use, latitude 36.99 to 38.88, longitude -102.05 to -94.60",
       "out"},
      {{"export", "v12/ks/2010.07.pmp", "--to", "out", "--split"}, "--split is for --format nc", nullptr},
      {{"export", "--ensemble", "ens", "v12/ks", "--to", "out.nc"}, "--ensemble takes the arrays of the ensemble's", nullptr},
      {{"export", "--ensemble", "ens", "--format", "tif", "--to", "out"}, "--ensemble writes one NetCDF file", nullptr},
      {{"export", "v12/ks/check2010.out", "--to", "out"}, "check2010.out: not an array file", "out/check2010.out.tif"},
      {{"export", "--format", "nc", "v12/ks/2010.07.pmp", "v12/ks/check2010.out", "--to", "p.nc"},
       "is not in its name", "p.nc"},
      {{"export", "--format", "nc", "v12/ks", "dup", "--to", "p.nc"}, "is also in", "p.nc"},
      {{"export", "--format", "nc", "v12/ks", "--to", "no/such/folder/p.nc"}, "no/such/folder/p.nc", nullptr},
      {{"export", "--format", "nc", "v12/ks", "--to", "pipe.nc"}, "not to a device or pipe", nullptr},
  };
  ASSERT_EQ(::mkfifo(r.tree.at("pipe.nc").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto res = arraytool(c.args);
    EXPECT_EQ(res.status, 2);
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.err;
    if (c.leaves_no) {
      EXPECT_FALSE(r.tree.exists(c.leaves_no));
      const fs::path leaves_no(c.leaves_no);
      const std::string parent = leaves_no.has_parent_path() ? leaves_no.parent_path().string() : ".";
      const std::string temporary = '.' + leaves_no.filename().string().append(".part");
      if (r.tree.exists(parent)) {
        for (const std::string& f : r.tree.list(parent))
          EXPECT_NE(f.rfind(temporary, 0), 0u) << f << " was left";
      }
    }
  }
  EXPECT_TRUE(fs::is_fifo(r.tree.at("pipe.nc"))) << "the pipe was replaced";
  r.tree.remove("pipe.nc");
  r.tree.remove("dup");
  r.tree.remove("out");

  // Without --crs the files name no system, and the tool says so once.
  const auto res = arraytool({"export", "v12/ks/2010.07.pmp", "v12/ks/2010.08.pmp", "--to", "out"});
  EXPECT_EQ(res.status, 0) << res.err;
  const std::string note = "no coordinate system given";
  const std::size_t first = res.err.find(note);
  EXPECT_NE(first, std::string::npos) << res.err;
  EXPECT_EQ(res.err.find(note, first + 1), std::string::npos) << res.err;
  EXPECT_EQ(shell("gdalinfo -json out/2010.08.pmp.tif").out.find("coordinateSystem"), std::string::npos);
  r.tree.remove("out");

  // A system that names no area of use is taken, with a note that the grid's
  // place was not checked; a name with an escape sequence is shown escaped.
  r.tree.write("odd\033[2Jname", r.tree.read("v12/ks/2010.07.pmp"));
  const auto proj = arraytool({"export", "odd\033[2Jname", "--to", "out", "--crs",
                               "+proj=tmerc +lon_0=-99 +k=0.9996 +x_0=500000 +datum=NAD83 +units=us-ft"});
  EXPECT_EQ(proj.status, 0) << proj.err;
  EXPECT_NE(proj.err.find("names no area of use, so whether the grid lies in it is not checked"), std::string::npos)
      << proj.err;
  EXPECT_NE(proj.out.find("odd\\033[2Jname -> out/odd\\033[2Jname.tif"), std::string::npos) << proj.out;
  EXPECT_EQ(proj.out.find('\033'), std::string::npos) << proj.out;
  r.tree.remove("odd\033[2Jname");
  r.tree.remove("out");

  // A whole tree named: its boundary file is taken; the runs of two editions
  // in it hold the same months, which is refused.
  const auto tree = arraytool({"export", "--format", "nc", ".", "--to", "all.nc"});
  EXPECT_EQ(tree.status, 2);
  EXPECT_EQ(tree.err.find("no boundary file"), std::string::npos) << tree.err;
  EXPECT_NE(tree.err.find("is also in"), std::string::npos) << tree.err;
  EXPECT_FALSE(r.tree.exists("all.nc"));

  // The export runs in arraytool-export beside arraytool: an arraytool copied
  // away from it says so, and the other commands work without it.
  fs::create_directories(r.tree.at("alone"));
  fs::copy_file(ARRAYTOOL, r.tree.at("alone/arraytool"));
  const std::string alone = r.tree.at("alone/arraytool");
  const auto lost = r.tree.run(alone, {"export", "v12/ks/2010.07.pmp", "--to", "out"});
  EXPECT_EQ(lost.status, 2);
  EXPECT_NE(lost.err.find("arraytool: cannot run the export program "), std::string::npos) << lost.err;
  EXPECT_NE(lost.err.find("alone/arraytool-export: No such file or directory"), std::string::npos) << lost.err;
  EXPECT_FALSE(r.tree.exists("out"));
  EXPECT_EQ(r.tree.run(alone, {"totals", "v12/ks/2010.07.pmp"}).status, 0);
  r.tree.remove("alone");
}

}  // namespace
}  // namespace toolstest
