// arraytool: pictures, totals, comparisons and exports of the arrays of a run.
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "pictures/draw.h"
#include "driver.h"
#include "export_helper.h"
#include "records/program.h"

#ifndef ARRAYTOOL_VERSION
// Stands in when the build defines no version. Any value given instead must be a string literal
// too, because --version joins it to the literals on either side of it at compile time.
#define ARRAYTOOL_VERSION "unknown"
#endif

namespace arraytool {

// Adjacent literals that the compiler joins into one string, so each line needs its own \n. The
// text is printed whole, to stdout when help is asked for and to stderr when no command is given.
// The defaults it states, such as 4 pixels a cell or month 7, are plain words here and not read
// from the code that applies them, so a change to a default has to be repeated in this text by
// hand.
const char* const usage_text =
    "Usage: arraytool picture FILE... [--out DIR] [--ibound FILE] [--counties FILE] [--cell N]\n"
    "       arraytool totals FILE...|DIR... [--csv]\n"
    "       arraytool compare A B [--tolerance X] [--values] [--picture DIR [--crop]]\n"
    "                         [--ibound FILE] [--counties FILE] [--cell N]\n"
    "       arraytool export FILE... --to DIR [--format tif|csv] [--crs CRS] [--ibound FILE]\n"
    "       arraytool export --format nc FILE|DIR... --to FILE.nc [--split] [--crs CRS] [--ibound FILE]\n"
    "       arraytool export --ensemble TREE --to FILE.nc [--split] [--crs CRS] [--ibound FILE]\n"
    "       arraytool budget [WORKDIR] [--program P] [--year Y] [--factor F] [--zones FILE] [--csv]\n"
    "       arraytool budget --rgen PARFILE [--zones FILE] [--csv]\n"
    "       arraytool report [WORKDIR] [--against OLDDIR] [--year Y] [--month M] [--console LOG]\n"
    "                        [--factor F] [--zones FILE] [--whole-grid] [--ibound FILE]\n"
    "                        [--counties FILE] [--cell N] --out FILE.html\n"
    "       arraytool report --rgen PARFILE [--month M] [--zones FILE] [--whole-grid] [--ibound FILE]\n"
    "                        [--counties FILE] [--cell N] --out FILE.html\n"
    "       arraytool report --period TREE [--departure SHARE] [--jobs N] [--month M] [--ibound FILE]\n"
    "                        [--counties FILE] [--cell N] --out FILE.html\n"
    "       arraytool report --ensemble TREE --out FILE.html\n"
    "       arraytool --help | --version\n"
    "\n"
    "  picture  draws a PNG map of each array file into DIR (default: the current\n"
    "           folder) as <file name>.png, one cell N x N pixels (default 4), row 1\n"
    "           at the top; inactive cells from the boundary file (default\n"
    "           ../static/02.ibound when it is there) are drawn as outside the model;\n"
    "           --counties draws the county outlines of a county file.\n"
    "  totals   one line per array file: what it is, the sum, the cells not 0, the\n"
    "           smallest and largest value with the cell of the largest, the fields\n"
    "           written as asterisks; for a run folder every array, months in order,\n"
    "           with a year's total per kind. --csv: comma-separated values.\n"
    "  compare  two files or two run folders, files paired by name: arrays cell by\n"
    "           cell, other files line by line. Exit status 0 when all is identical,\n"
    "           1 when anything differs, 2 on trouble. --tolerance X: cells that\n"
    "           differ by at most X count as equal; --values: the same values\n"
    "           written in another layout or with other digits count as equal.\n"
    "           --picture DIR: a difference map (B - A) of each differing array,\n"
    "           each differing cell ringed; --crop: only the area of the\n"
    "           differences, with row and column numbers.\n"
    "  budget   replays the run of a working folder (default: the current folder)\n"
    "           with the programs' own passes and accounts for every acre-foot and\n"
    "           acre of the year's records: what reached the grid, what was lost and\n"
    "           why, by county (or by the zones of FILE, in the county file layout),\n"
    "           and whether the run's files are those its inputs give. The program\n"
    "           and year are found from ks/ (--program, --year when it holds\n"
    "           several); the Almena factor from log/YEAR.log or console.log\n"
    "           (--factor otherwise). Exit status 0 when the budget closes and the\n"
    "           files match, 1 when not, 2 on trouble. --rgen: the run of an rgen\n"
    "           parameter file, replayed in the file's folder.\n"
    "  export   each array file as a GeoTIFF (<file name>.tif, a 4-byte band,\n"
    "           8-byte for rgen's arrays, and a band of the cells' states) or a\n"
    "           CSV (node,row,column,x_ft,y_ft,value_<unit>,flag, a line per\n"
    "           active cell) into DIR; with --format nc (or --to *.nc) every array\n"
    "           of the files and run folders into one NetCDF file, a variable per\n"
    "           kind over time, y and x with a _flag variable of its cells' states;\n"
    "           --split: NAME-monthly.nc and NAME-annual.nc, one time axis each.\n"
    "           --ensemble TREE: every realization of the ensemble that runyears\n"
    "           --ensemble ran in TREE as one NetCDF cube, a realization axis\n"
    "           after time, in the ensemble's order; the arrays of a year that\n"
    "           failed or did not run are fill values, told on stderr and in the\n"
    "           variables' missing_arrays attribute.\n"
    "           Inactive cells (boundary file as for picture) and asterisk fields\n"
    "           have no value (-9999) and are flagged apart; asterisk cells are\n"
    "           counted. --crs: the coordinate system the grid's data set names\n"
    "           (EPSG:nnnn, WKT, PROJ text or a .prj file), refused when its area\n"
    "           of use does not hold the grid; written into each file.\n"
    "  report   one HTML page of a year's run in WORKDIR (default: the current\n"
    "           folder; the latest year there unless --year): the run and its\n"
    "           status, the console's warnings (log/YEAR.log or console.log, or\n"
    "           --console LOG), the exceptions listing by reason, the budget\n"
    "           (Almena factor from the console, or --factor F; by county, or by\n"
    "           the zones of --zones FILE) with a map of where volumes were lost,\n"
    "           the monthly totals with a chart, maps of the annual arrays and of\n"
    "           month M (default 7) over the part of the model that holds data\n"
    "           (--whole-grid: the whole model); --against OLDDIR: what differs in\n"
    "           value from an older run, with difference maps, and the two\n"
    "           budgets side by side. --rgen PARFILE: the page of an rgen run.\n"
    "           --period TREE: a page of a runyears tree, one row per year,\n"
    "           charts over the years, years departing from their neighbours by\n"
    "           more than SHARE (default 0.25) marked, and each year's page\n"
    "           written beside it, N pages at a time (--jobs N; default: the\n"
    "           processors it may run on; a single page makes its parts two at\n"
    "           a time unless N is 1). --ensemble TREE: a page of an ensemble that\n"
    "           runyears --ensemble ran in TREE: fan charts of each figure over\n"
    "           the years (smallest, quartiles, median, largest over the\n"
    "           realizations), the realizations outside the quartiles by more\n"
    "           than 1.5 times their distance, and links to the realizations'\n"
    "           period pages named NAME.html beside the page.\n"
    "           Pictures are in the page: it reads offline\n"
    "           and when mailed. --ibound and --counties as picture takes them;\n"
    "           --cell N: pixels a cell (default: as large as fits).\n"
    "\n"
    "Array files: the model arrays (.pmp .rcg .agw .mi .rcs .asw) in either layout,\n"
    "the area-return arrays as text or binary records, and the plot files; the\n"
    "layout is recognised from the file itself.\n"
    "\n"
    "The manual page: man arraytool\n";

}  // namespace arraytool

// Takes the first word as the command and passes the rest to the function for it, whose result
// becomes the exit status by way of drive. The order of the tests matters: help and version are
// answered first, then export, which does not come back, then the commands that return at once,
// and last those that share the release of the drawing library.
int main(int argc, char** argv) {
  using namespace arraytool;
  // Has to come before the first output, as its effect after that is up to the implementation.
  // From here on, text written through C stdio and through the C++ streams may come out in a
  // different order than it was written.
  std::ios::sync_with_stdio(false);
  // Freed blocks kept for reuse, as the programs keep them: a period's pages
  // draw and replay one run after another (about 15 % fewer page faults).
  records::prepare_memory();
  // Must stay ahead of the two lines that follow it: without a command argv[1] is null, which
  // cannot be made into a string, and argv + 2 would lie beyond argv + argc. The usage goes to
  // stderr with status 2, so a pipe reading stdout gets nothing.
  if (argc < 2) {
    std::cerr << usage_text;
    return 2;
  }
  const std::string command = argv[1];
  // Neither the program's name nor the command is in args: for arraytool totals a.rcg --csv, argc
  // is 4 and args holds a.rcg and --csv.
  const Args args(argv + 2, argv + argc);
  // The work sits in a lambda so that whatever a command throws passes through drive on its way
  // out. Capturing by reference is enough, since command and args live until main returns.
  return drive([&] {
    // These words count as help only in the command's place; further on, just --help is looked
    // for.
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << usage_text;
      return 0;
    }
    if (command == "--version") {
      std::cout << "arraytool (groundwater model input builders) " ARRAYTOOL_VERSION "\n";
      return 0;
    }
    // Searched for before the command is looked at, so the commands below are not started with
    // --help among their arguments. It wins wherever it stands, even where an option's value is
    // expected, and after an unknown command too: arraytool foo --help prints the usage and gives
    // 0.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
      std::cout << usage_text;
      return 0;
    }
    // No return is needed: on success the process has become the export program, whose exit status
    // is then the one the shell sees, and on failure the exception leaves the lambda. The word
    // export itself is not passed on.
    if (command == "export") run_export(args);
    // totals and budget return from here and so pass by release_drawing below. If either came to
    // use the drawing library, it would have to move into the chain that ends there.
    if (command == "totals") return totals_command(args, std::cout, std::cerr);
    if (command == "budget") return budget_command(args, std::cout, std::cerr);
    // Only a starting value: each branch below either overwrites it or throws, so this 2 is not
    // what the caller gets.
    int status = 2;
    if (command == "picture") {
      status = picture_command(args, std::cout, std::cerr);
    } else if (command == "compare") {
      // A status other than 0 need not mean trouble: by the usage text, 1 says that the two sides
      // differ. It is handed on unchanged.
      status = compare_command(args, std::cout, std::cerr);
    } else if (command == "report") {
      status = report_command(args, std::cout, std::cerr);
    } else {
      // Thrown, not returned as a status, so the release below is skipped; no command has run at
      // this point.
      throw UsageError{"unknown command " + command};
    }
    // Has to follow the command, which may draw until it returns. A command that throws does not
    // get here.
    release_drawing();  // what the drawing library keeps, given back for the leak checker
    return status;
  });
}
