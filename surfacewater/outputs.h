// The output files made from the final cell arrays: the two plot files, the six
// monthly recharge arrays, the annual acreage array and the tables of the check file.
#pragma once
#include <string>

#include "grid/grid.h"
#include "grid/inputs.h"
#include "records/files.h"
#include "records/folders.h"
#include "surfacewater/tables.h"

namespace surfacewater {

// Each output goes into the output folder of `where` ("ks/" in a run).

// "swretgrid" + year + ".dat" (with its header line) and "swacresgrid" + year +
// ".dat" (without one): a line per active cell with a positive value.
void write_plot_files(const records::Folders& where, const std::string& year, const grid::RealArray& swret,
                      const grid::RealArray& acres, const grid::IntArray& ibound,
                      const records::Convention& conv, records::FilesBehind& files);

// The ".rcs" arrays of May to October and the monthly table of the check file;
// returns `sumtr`, the sum of the six month sums.
float write_monthly_arrays(const records::Folders& where, const std::string& year, const grid::RealArray& swret,
                           const grid::IntArray& icty, const grid::MonthlyFactors& cntyfac,
                           grid::RealArray& work, records::OutputFile& check);

// The ".asw" array and its lines in the check file; returns `suma`, the sum of
// every acres value in writing order.
float write_acreage_array(const records::Folders& where, const std::string& year, const grid::RealArray& acres,
                          records::OutputFile& check);

// The five closing lines of the check file.
void write_closing_lines(records::OutputFile& check, float sumtr, float suma,
                         const DiversionSums& sums);

}  // namespace surfacewater
