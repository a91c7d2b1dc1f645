// flumerv3 year: the surface-water return builder.
#include "records/about.h"
#include "records/convention.h"
#include "records/stop.h"
#include "surfacewater/driver.h"

// The literals of the description join into one text, so each line break in it comes from a
// written \n.
static const records::About about = {
    "flumerv3", "YEAR",
    "Surface-water return builder: turns the year's diversions into irrigation\n"
    "return flow by irrigation system type, spreads return flow and acres over each\n"
    "group's authorized tracts and writes the monthly recharge (.rcs) arrays for\n"
    "May to October, the acreage (.asw) array, plot files and a check file into ks/.\n"
    "Run it in a working folder of its own that sits beside the model tree's\n"
    "static/, data0/ and data/ folders and holds ks/. Example: flumerv3 2010\n"};

int main(int argc, char** argv) {
  // Asked first: a status given here becomes the exit status, and no phase of the run starts.
  if (auto status = records::answer_about(about, argc, argv)) return *status;
  // A wrong argument count comes back from flumer as 1, which keeps it apart from the 2 of a
  // stopped run.
  return records::run_program("flumerv3", records::current, surfacewater::flumer, argc, argv);
}
