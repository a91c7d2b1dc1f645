// The GDAL side of the exports: the coordinate system named on the command
// line, and the GeoTIFF of one array.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "export/export.h"

namespace arraytool {

namespace {

// GDAL's messages are collected, not printed: the last one becomes the reason
// of the error thrown.
class QuietGdal {
 public:
  QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
  static bool failed() { return CPLGetLastErrorType() >= CE_Failure; }
  static std::string reason(const std::string& fallback) {
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? m : fallback;
  }
};

struct SrsFree {
  void operator()(OGRSpatialReferenceH h) const { OSRDestroySpatialReference(h); }
};
using Srs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SrsFree>;

// The grid's edges in its feet.
double grid_west() { return grid::geotransform[0]; }
double grid_east() { return grid::geotransform[0] + grid::ncol * grid::geotransform[1]; }
double grid_north() { return grid::geotransform[3]; }
double grid_south() { return grid::geotransform[3] + grid::nrow * grid::geotransform[5]; }

std::string fixed(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// Longitudes and latitudes of points along the grid's outline, in the system
// srs; false when a point has no place on the globe in it.
bool grid_outline(const OGRSpatialReference& srs, std::vector<double>& lon, std::vector<double>& lat) {
  OGRSpatialReference plane(srs);
  plane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRSpatialReference> geographic(plane.CloneGeogCS());
  if (!geographic) return false;
  geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> to_globe(OGRCreateCoordinateTransformation(&plane, geographic.get()));
  if (!to_globe) return false;
  // Sixteen steps along each edge: a projection bends the edges.
  const double west = grid_west(), east = grid_east(), north = grid_north(), south = grid_south();
  constexpr int steps = 16;
  for (int i = 0; i <= steps; ++i) {
    const double x = west + (east - west) * i / steps, y = south + (north - south) * i / steps;
    for (auto [px, py] : {std::pair{x, south}, {x, north}, {west, y}, {east, y}}) {
      lon.push_back(px);
      lat.push_back(py);
    }
  }
  std::vector<int> ok(lon.size());
  return to_globe->Transform(lon.size(), lon.data(), lat.data(), nullptr, ok.data()) &&
         std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
}

// Refuses a system whose area of use does not hold the grid; a system that
// names no area of use gets a note instead.
void check_area_of_use(const OGRSpatialReference& srs, const std::string& crs, std::string* note) {
  double west, south, east, north;
  const char* area = nullptr;
  if (!srs.GetAreaOfUse(&west, &south, &east, &north, &area)) {
    if (note)
      *note = "--crs " + crs + ": the system names no area of use, so whether the grid lies in it is not checked";
    return;
  }
  const std::string grid_extent = "the grid (x " + fixed(grid_west(), 0) + " to " + fixed(grid_east(), 0) +
                                  " ft, y " + fixed(grid_south(), 0) + " to " + fixed(grid_north(), 0) + " ft)";
  const std::string area_extent = "the system's area of use, latitude " + fixed(south, 2) + " to " + fixed(north, 2) +
                                  ", longitude " + fixed(west, 2) + " to " + fixed(east, 2);
  std::vector<double> lon, lat;
  if (!grid_outline(srs, lon, lat))
    throw std::runtime_error("--crs " + crs + ": " + grid_extent + " has no place on the globe in this system (" +
                             area_extent + "). The grid's system is the one its data set names");
  const auto [lat_lo, lat_hi] = std::minmax_element(lat.begin(), lat.end());
  const auto [lon_lo, lon_hi] = std::minmax_element(lon.begin(), lon.end());
  // An area across the 180th meridian has its west edge east of its east edge.
  auto in_lon = [&](double l) { return west <= east ? l >= west && l <= east : l >= west || l <= east; };
  const bool inside = *lat_lo >= south && *lat_hi <= north && std::all_of(lon.begin(), lon.end(), in_lon);
  if (!inside)
    throw std::runtime_error("--crs " + crs + ": " + grid_extent + " would lie at latitude " + fixed(*lat_lo, 2) +
                             " to " + fixed(*lat_hi, 2) + ", longitude " + fixed(*lon_lo, 2) + " to " +
                             fixed(*lon_hi, 2) + ", outside " + area_extent +
                             ". The grid's system is the one its data set names");
}

}  // namespace

CoordinateSystem coordinate_system(const std::string& crs, std::string* note) {
  QuietGdal quiet;
  OGRSpatialReference srs;
  // Named systems come from the local tables only: GDAL is not to go to the
  // network on the strength of a command-line word.
  const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
  if (srs.SetFromUserInput(crs.c_str(), options) != OGRERR_NONE)
    throw std::runtime_error("--crs " + crs + ": not a coordinate system: " +
                             QuietGdal::reason("GDAL does not know it"));
  const char* unit = nullptr;
  const double metres = srs.IsProjected() ? srs.GetLinearUnits(&unit) : 0.0;
  CoordinateSystem c;
  if (std::abs(metres - 0.3048006096012192) < 1e-12)
    c.xy_units = "US_survey_foot";
  else if (std::abs(metres - 0.3048) < 1e-12)
    c.xy_units = "ft";
  else
    throw std::runtime_error("--crs " + crs + ": " + (srs.IsProjected() ? "its unit is the " + std::string(unit ? unit : "?") : "it is not a plane system") +
                             ", but the grid's coordinates are plane coordinates in feet: name the system's "
                             "variant in feet");
  // The older WKT, which more readers understand; the newer one for the
  // systems that it cannot express.
  for (const char* format : {"FORMAT=WKT1_GDAL", "FORMAT=WKT2_2019"}) {
    const char* const wkt_options[] = {format, nullptr};
    char* text = nullptr;
    if (srs.exportToWkt(&text, wkt_options) == OGRERR_NONE && text) c.wkt = text;
    CPLFree(text);
    if (!c.wkt.empty()) break;
  }
  if (c.wkt.empty())
    throw std::runtime_error("--crs " + crs + ": cannot be written as WKT: " + QuietGdal::reason("no reason given"));
  check_area_of_use(srs, crs, note);
  // The dialect of .prj files, which GIS software reads beside a table.
  {
    const char* const esri[] = {"FORMAT=WKT1_ESRI", nullptr};
    char* text = nullptr;
    if (srs.exportToWkt(&text, esri) == OGRERR_NONE && text) c.esri_wkt = text;
    CPLFree(text);
  }

  // The projections that the CF conventions name, with their parameters.
  const char* projection = srs.GetAttrValue("PROJECTION");
  const std::string p = projection ? projection : "";
  auto parm = [&](const char* name) { return srs.GetProjParm(name); };
  if (p == SRS_PT_LAMBERT_CONFORMAL_CONIC_2SP) {
    c.mapping = "lambert_conformal_conic";
    c.parameters = {{"standard_parallel", {parm(SRS_PP_STANDARD_PARALLEL_1), parm(SRS_PP_STANDARD_PARALLEL_2)}},
                    {"longitude_of_central_meridian", {parm(SRS_PP_CENTRAL_MERIDIAN)}},
                    {"latitude_of_projection_origin", {parm(SRS_PP_LATITUDE_OF_ORIGIN)}}};
  } else if (p == SRS_PT_TRANSVERSE_MERCATOR) {
    c.mapping = "transverse_mercator";
    c.parameters = {{"scale_factor_at_central_meridian", {parm(SRS_PP_SCALE_FACTOR)}},
                    {"longitude_of_central_meridian", {parm(SRS_PP_CENTRAL_MERIDIAN)}},
                    {"latitude_of_projection_origin", {parm(SRS_PP_LATITUDE_OF_ORIGIN)}}};
  } else if (p == SRS_PT_ALBERS_CONIC_EQUAL_AREA) {
    c.mapping = "albers_conical_equal_area";
    c.parameters = {{"standard_parallel", {parm(SRS_PP_STANDARD_PARALLEL_1), parm(SRS_PP_STANDARD_PARALLEL_2)}},
                    {"longitude_of_central_meridian", {parm(SRS_PP_LONGITUDE_OF_CENTER)}},
                    {"latitude_of_projection_origin", {parm(SRS_PP_LATITUDE_OF_CENTER)}}};
  }
  if (!c.mapping.empty()) {
    c.parameters.push_back({"false_easting", {parm(SRS_PP_FALSE_EASTING)}});
    c.parameters.push_back({"false_northing", {parm(SRS_PP_FALSE_NORTHING)}});
    c.parameters.push_back({"semi_major_axis", {srs.GetSemiMajor()}});
    c.parameters.push_back({"inverse_flattening", {srs.GetInvFlattening()}});
    c.parameters.push_back({"longitude_of_prime_meridian", {srs.GetPrimeMeridian()}});
  }
  return c;
}

void write_geotiff(const ExportArray& a, const std::string& path, const CoordinateSystem& crs) {
  QuietGdal quiet;
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (!driver) throw std::runtime_error("GDAL has no GeoTIFF driver");
  const char* const create[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", nullptr};
  const GDALDataType type = a.eight_byte ? GDT_Float64 : GDT_Float32;
  GDALDatasetH ds = GDALCreate(driver, path.c_str(), grid::ncol, grid::nrow, 2, type, const_cast<char**>(create));
  if (!ds) throw std::runtime_error(path + ": cannot create: " + QuietGdal::reason("no reason given"));
  double gt[6];
  std::copy(std::begin(grid::geotransform), std::end(grid::geotransform), gt);
  GDALSetGeoTransform(ds, gt);
  if (!crs.wkt.empty()) {
    Srs srs(OSRNewSpatialReference(crs.wkt.c_str()));
    GDALSetSpatialRef(ds, srs.get());
  }
  GDALSetMetadataItem(ds, "TIFFTAG_IMAGEDESCRIPTION", a.title.c_str(), nullptr);
  GDALSetMetadataItem(ds, "SOURCE", a.source.c_str(), nullptr);
  if (!a.what.empty()) GDALSetMetadataItem(ds, "WHAT", a.what.c_str(), nullptr);
  if (!a.unit.empty()) GDALSetMetadataItem(ds, "UNIT", a.unit.c_str(), nullptr);
  GDALSetMetadataItem(ds, "ASTERISK_CELLS", std::to_string(a.asterisks).c_str(), nullptr);
  GDALSetMetadataItem(ds, "NOT_FINITE_CELLS", std::to_string(a.not_finite).c_str(), nullptr);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetDescription(band, a.title.c_str());
  if (!a.unit.empty()) GDALSetRasterUnitType(band, a.unit.c_str());
  GDALSetRasterNoDataValue(band, nodata);
  // The second band tells why a cell of the first holds no value.
  GDALRasterBandH flags = GDALGetRasterBand(ds, 2);
  GDALSetDescription(flags, "cell state: 0 value, 1 written as asterisks, 2 NaN or infinity, 3 inactive");
  GDALSetMetadataItem(flags, "FLAG_MEANINGS", cell_state_meanings, nullptr);
  std::vector<double> state;
  for (CellState c : a.state) state.push_back(double(c));
  // The values in node order are the rows north to south, each west to east:
  // the raster's own order. Narrowed to 4 bytes by GDAL where the band is.
  CPLErr e = GDALRasterIO(band, GF_Write, 0, 0, grid::ncol, grid::nrow, const_cast<double*>(a.value.data()),
                          grid::ncol, grid::nrow, GDT_Float64, 0, 0);
  if (e == CE_None)
    e = GDALRasterIO(flags, GF_Write, 0, 0, grid::ncol, grid::nrow, const_cast<double*>(state.data()), grid::ncol,
                     grid::nrow, GDT_Float64, 0, 0);
  const bool wrote = e == CE_None && !QuietGdal::failed();
  const std::string reason = QuietGdal::reason("no reason given");
  CPLErrorReset();
  GDALClose(ds);
  if (!wrote || QuietGdal::failed())
    throw std::runtime_error(path + ": cannot write: " + (wrote ? QuietGdal::reason("no reason given") : reason));
}

// Under the thread checker: GDAL takes its global lock and then a driver's
// lock in one place and the other way round in another, which the checker
// reports as a possible deadlock although arraytool calls GDAL from one thread
// only. That report, and only for GDAL's own locks, is not made.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\n"; }
#endif

void release_export() {
  GDALDestroyDriverManager();
  OSRCleanup();
}

}  // namespace arraytool
