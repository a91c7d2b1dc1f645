// arraytool export: the arrays in the formats of GIS and data-analysis tools.
// Each array file as a GeoTIFF or a long-form CSV; a whole period (run folders
// or a tree of them) as one NetCDF file. The writers are thin over GDAL and
// the netCDF library; the grid's georeference comes from grid/.
#pragma once
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "grid/arrayfile.h"
#include "runs/kinds.h"

namespace arraytool {

enum class ExportFormat { Tif, Nc, Csv };

struct ExportOptions {
  std::vector<std::string> inputs;  // array files; for nc also folders
  std::string to;                   // folder (tif, csv) or file (nc)
  ExportFormat format = ExportFormat::Tif;
  std::string crs;     // as given to --crs; "" when none
  std::string ibound;  // "" : ../static/02.ibound when it is there
  bool split = false;  // nc: the monthly and the annual kinds in a file each
  std::string ensemble;  // nc: the tree of an ensemble whose realizations make one cube; "" when none
  std::string command;  // the command line, for the NetCDF history
};

// Marks the cells that hold no value in an export: inactive cells and fields
// written as asterisks.
inline constexpr double nodata = -9999.0;

// What a cell of an export holds, as the flag band (GeoTIFF), the flag
// variables (NetCDF) and the flag column (CSV) tell it.
enum class CellState : unsigned char {
  Value = 0,      // the value of the file
  Asterisks = 1,  // the field was written as asterisks: no value
  NotFinite = 2,  // the field holds NaN or an infinity: no value
  Inactive = 3,   // an inactive cell of the boundary file: no value
};
// The words of the states, in the order of their numbers, for the files'
// metadata ("value asterisks not_finite inactive").
inline constexpr const char* cell_state_meanings = "value asterisks not_finite inactive";

// One array ready for a writer: a value per node, `nodata` where the cell has
// none, with what it is.
struct ExportArray {
  std::vector<double> value;  // by node - 1
  std::vector<CellState> state;  // by node - 1
  long asterisks = 0;            // active cells written as asterisks
  long not_finite = 0;           // active cells holding NaN or an infinity
  bool eight_byte = false;    // the file holds 8-byte values (rgen): kept as such
  std::string source;         // the file it was read from
  std::string title;          // "May 2010 groundwater pumping", or the file name
  std::string what;           // "groundwater pumping", or ""
  std::string unit;           // "acre-feet", "acres" or ""
};

// The values of a, with the inactive cells (active by node - 1; empty: all
// active) and the asterisk fields as `nodata`, each cell's state told and the
// active cells without a value counted. Throws std::runtime_error when a
// value of the file is `nodata` itself.
ExportArray export_array(const grid::ArrayFile& a, const std::vector<bool>& active, const std::string& path,
                         const std::optional<ArrayKind>& kind);

// The coordinate system of the grid's feet, as the files carry it.
struct CoordinateSystem {
  std::string wkt;          // "" when none is named
  std::string xy_units = "ft";  // units of x and y in the CF conventions' words
  std::string mapping;      // the CF grid_mapping_name; "" for systems without one here
  std::vector<std::pair<std::string, std::vector<double>>> parameters;  // of the mapping
  std::string esri_wkt;     // the system as a .prj file beside a CSV holds it
};

// The coordinate system named by --crs (an EPSG code, a WKT or PROJ string, or
// a file holding one). Throws std::runtime_error with the reason when it names
// none, one whose unit is not a foot, or one whose area of use does not hold
// the grid (both extents in the message). `note` receives a remark for the
// user when the system names no area of use, so that the grid's place could
// not be checked.
CoordinateSystem coordinate_system(const std::string& crs, std::string* note = nullptr);

// GeoTIFF writer: a band of 4-byte (or for 8-byte values 8-byte) floats, row
// 1 at the top, and a second band of the cells' states. Throws
// std::runtime_error.
void write_geotiff(const ExportArray& a, const std::string& path, const CoordinateSystem& crs);

// Long-form CSV writer: node,row,column,x_ft,y_ft,<value and unit>,flag, a
// line per active cell; the flag is empty for a value, else the state's word.
void write_csv(const ExportArray& a, const std::vector<bool>& active, int decimals, const std::string& path);

// The coordinate system as a .prj file holds it, written atomically beside a
// CSV export.
void write_prj(const CoordinateSystem& crs, const std::string& path);

// One array file of a period with its place in time.
struct PeriodFile {
  std::string path;
  ArrayKind kind;
  std::size_t realization = 0;  // its index in PeriodContext::realizations (an ensemble)
  std::string folder;           // its folder as the file's metadata names it; "": the path's
};

// What the period file is written from besides its arrays.
struct PeriodContext {
  std::vector<bool> active;  // by node - 1; empty: all active
  std::string boundary;      // the boundary file, "" when none
  CoordinateSystem crs;
  std::string history;  // the NetCDF history line: when and by which command
  // An ensemble: the names of its realizations, in the ensemble's order. The
  // variables then have a `realization` axis after time; an array that one
  // realization lacks while others have it holds fill values, and the
  // variable's `missing_arrays` attribute names it. Empty: a period.
  std::vector<std::string> realizations;
};

// NetCDF writer of a period: a variable per kind over time, y and x, each with
// a flag variable of its cells' states. Reads each file in its turn. A file of
// annual arrays only has them on its `time` axis (as CDO takes it); with
// monthly arrays too, on a `year` axis of their own. Returns what it wrote;
// throws std::runtime_error.
struct PeriodSummary {
  int arrays = 0;
  int variables = 0;
  int months = 0;
  int years = 0;
  long asterisks = 0;
  long not_finite = 0;
  long missing = 0;  // an ensemble: arrays left as fill values
};
PeriodSummary write_period(const std::vector<PeriodFile>& files, const PeriodContext& context,
                           const std::string& path);

// Releases what GDAL holds (drivers, coordinate-system tables) at the end.
void release_export();

int export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace arraytool
