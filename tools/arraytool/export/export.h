// arraytool export: the arrays in the formats of GIS and data-analysis tools.
// Each array file as a GeoTIFF or a long-form CSV; a whole period (run folders
// or a tree of them) as one NetCDF file. The writers are thin over GDAL and
// the netCDF library; the grid's georeference comes from grid/.
#pragma once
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
};

// Marks the cells that hold no value in an export: inactive cells and fields
// written as asterisks.
inline constexpr double nodata = -9999.0;

// One array ready for a writer: a value per node, `nodata` where the cell has
// none, with what it is.
struct ExportArray {
  std::vector<double> value;  // by node - 1
  bool eight_byte = false;    // the file holds 8-byte values (rgen): kept as such
  std::string source;         // the file it was read from
  std::string title;          // "May 2010 groundwater pumping", or the file name
  std::string what;           // "groundwater pumping", or ""
  std::string unit;           // "acre-feet", "acres" or ""
};

// The values of a, with the inactive cells (active by node - 1; empty: all
// active) and the asterisk fields as `nodata`. Throws std::runtime_error when a
// value of the file is `nodata` itself.
ExportArray export_array(const grid::ArrayFile& a, const std::vector<bool>& active, const std::string& path,
                         const std::optional<ArrayKind>& kind);

// The coordinate system of the grid's feet, as the files carry it.
struct CoordinateSystem {
  std::string wkt;          // "" when none is named
  std::string xy_units = "ft";  // units of x and y in the CF conventions' words
  std::string mapping;      // the CF grid_mapping_name; "" for systems without one here
  std::vector<std::pair<std::string, std::vector<double>>> parameters;  // of the mapping
};

// The coordinate system named by --crs (an EPSG code such as "EPSG:3420", a
// WKT or PROJ string, or a file holding one). Throws std::runtime_error with
// the reason when it names none, or one whose unit is not a foot.
CoordinateSystem coordinate_system(const std::string& crs);

// GeoTIFF writer: one band of 4-byte (or for 8-byte values 8-byte) floats,
// row 1 at the top. Throws std::runtime_error.
void write_geotiff(const ExportArray& a, const std::string& path, const CoordinateSystem& crs);

// Long-form CSV writer: node,row,column,x,y,value, a line per active cell.
void write_csv(const ExportArray& a, const std::vector<bool>& active, int decimals, const std::string& path);

// One array file of a period with its place in time.
struct PeriodFile {
  std::string path;
  ArrayKind kind;
};

// NetCDF writer of a period: a variable per kind over time, y and x. Reads
// each file in its turn. Returns the number of arrays written; throws
// std::runtime_error.
struct PeriodSummary {
  int arrays = 0;
  int variables = 0;
  int months = 0;
  int years = 0;
};
PeriodSummary write_period(const std::vector<PeriodFile>& files, const std::vector<bool>& active,
                           const std::string& boundary, const std::string& path, const CoordinateSystem& crs);

// Releases what GDAL holds (drivers, coordinate-system tables) at the end.
void release_export();

int export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace arraytool
