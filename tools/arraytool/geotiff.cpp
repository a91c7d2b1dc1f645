// The GDAL side of the exports: the coordinate system named on the command
// line, and the GeoTIFF of one array.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "export.h"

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

}  // namespace

std::string crs_wkt(const std::string& crs) {
  QuietGdal quiet;
  OGRSpatialReference srs;
  // Named systems come from the local tables only: GDAL is not to go to the
  // network on the strength of a command-line word.
  const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
  if (srs.SetFromUserInput(crs.c_str(), options) != OGRERR_NONE)
    throw std::runtime_error("--crs " + crs + ": not a coordinate system: " +
                             QuietGdal::reason("GDAL does not know it"));
  // The older WKT, which more readers understand; the newer one for the
  // systems that it cannot express.
  for (const char* format : {"FORMAT=WKT1_GDAL", "FORMAT=WKT2_2019"}) {
    const char* const wkt_options[] = {format, nullptr};
    std::string wkt;
    char* text = nullptr;
    const OGRErr e = srs.exportToWkt(&text, wkt_options);
    if (e == OGRERR_NONE && text) wkt = text;
    CPLFree(text);
    if (!wkt.empty()) return wkt;
  }
  throw std::runtime_error("--crs " + crs + ": cannot be written as WKT: " + QuietGdal::reason("no reason given"));
}

void write_geotiff(const ExportArray& a, const std::string& path, const std::string& wkt) {
  QuietGdal quiet;
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (!driver) throw std::runtime_error("GDAL has no GeoTIFF driver");
  const char* const create[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", nullptr};
  const GDALDataType type = a.eight_byte ? GDT_Float64 : GDT_Float32;
  GDALDatasetH ds = GDALCreate(driver, path.c_str(), grid::ncol, grid::nrow, 1, type, const_cast<char**>(create));
  if (!ds) throw std::runtime_error(path + ": cannot create: " + QuietGdal::reason("no reason given"));
  double gt[6];
  std::copy(std::begin(grid::geotransform), std::end(grid::geotransform), gt);
  GDALSetGeoTransform(ds, gt);
  if (!wkt.empty()) {
    Srs srs(OSRNewSpatialReference(wkt.c_str()));
    GDALSetSpatialRef(ds, srs.get());
  }
  GDALSetMetadataItem(ds, "TIFFTAG_IMAGEDESCRIPTION", a.title.c_str(), nullptr);
  GDALSetMetadataItem(ds, "SOURCE", a.source.c_str(), nullptr);
  if (!a.what.empty()) GDALSetMetadataItem(ds, "WHAT", a.what.c_str(), nullptr);
  if (!a.unit.empty()) GDALSetMetadataItem(ds, "UNIT", a.unit.c_str(), nullptr);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetDescription(band, a.title.c_str());
  if (!a.unit.empty()) GDALSetRasterUnitType(band, a.unit.c_str());
  GDALSetRasterNoDataValue(band, nodata);
  // The values in node order are the rows north to south, each west to east:
  // the raster's own order. Narrowed to 4 bytes by GDAL where the band is.
  CPLErr e = GDALRasterIO(band, GF_Write, 0, 0, grid::ncol, grid::nrow, const_cast<double*>(a.value.data()),
                          grid::ncol, grid::nrow, GDT_Float64, 0, 0);
  const bool wrote = e == CE_None && !QuietGdal::failed();
  const std::string reason = QuietGdal::reason("no reason given");
  CPLErrorReset();
  GDALClose(ds);
  if (!wrote || QuietGdal::failed())
    throw std::runtime_error(path + ": cannot write: " + (wrote ? QuietGdal::reason("no reason given") : reason));
}

void release_export() {
  GDALDestroyDriverManager();
  OSRCleanup();
}

}  // namespace arraytool
