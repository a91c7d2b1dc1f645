// The state of one allocator run and its phases, in the order the run takes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocator/account.h"
#include "allocator/edition.h"
#include "grid/grid.h"
#include "grid/inputs.h"
#include "grid/table.h"
#include "records/bulk.h"
#include "records/files.h"
#include "records/folders.h"

namespace allocator {

inline constexpr int ngroups = 5000;      // entries of every per-group table
inline constexpr int maxalmena = 500;     // room in the Almena point-of-diversion list
inline constexpr float cell_acres = 640.0f;  // one square mile
inline constexpr const char* coords_file = "data/ks/40coords.dat";  // in the model tree

using grid::Table;

template <class T>
using GroupTable = Table<T, ngroups>;

struct Run {
  explicit Run(const Edition& edition);
  // A run whose console lines go to `out` (a replay keeps them from the screen).
  Run(const Edition& edition, records::OutputFile& out);

  const Edition& ed;
  records::OutputFile& console;

  // Command line and file names.
  std::string year;         // exactly 4 characters
  std::string factor_text;  // exactly 10 characters
  float almenafactor = 0.0f;
  // The model tree it reads (the year's files in data/ks/gw/) and the folder
  // ks/ it writes into.
  records::Folders folders;

  // Grid and shared inputs.
  grid::IntArray ibound, icty;
  grid::MonthlyFactors cntyfac;
  grid::TractTable coords;

  // Cell arrays.
  grid::RealArray pump, gwret, acres, pumpmi, work;

  // Almena points of diversion.
  Table<std::int32_t, maxalmena> almenapdivs;
  int nalmenapdivs = 0;
  std::vector<std::int32_t> almena_sorted;  // the same, in order, to see quickly whether a well is listed

  // Per-group tables.
  GroupTable<float> authtot, pumpgrp, gwretloc, acresloc;
  GroupTable<std::int32_t> npd, ntracts;
  GroupTable<float> xpd, ypd, xpdmin, xpdmax, ypdmin, ypdmax, pdrange_mi;
  float authsum = 0.0f;

  // One record of the authorized-acres file, read by both passes over it (an
  // item left empty on a record keeps the value it had).
  struct AuthRecord {
    std::int32_t grp = 0, twnshp = 0, range = 0, sect = 0, tract = 0;
    float authacres = 0.0f;
  } auth;
  records::KeptRecords auth_records;  // the first pass's records, gone through again by the second
  int maxgrp = 0;

  // Run sums of the pumping pass.
  int nreject = 0;
  float sumgwret = 0.0f, sumacres = 0.0f, almeaacres = 0.0f;
  float gwretnotauthorized = 0.0f, acresnotauthorized = 0.0f;
  float acreslocsum = 0.0f;

  // Not-authorized records, every one kept for the reassignment in the order
  // met: entry idxna (from 1) at index idxna - 1.
  int numna = 0;
  std::vector<std::int32_t> grpna, nodena;
  std::vector<float> acresna, gwretna;

  // Totals of the arrays.
  float pump_total = 0.0f, rech_total = 0.0f;  // the six months' sums
  float acres_total = 0.0f;                    // the acreage array
  float summi = 0.0f;                          // sum(m&i), the m&i array

  // Files open across phases.
  std::optional<records::InputFile> authacres;     // read twice
  std::optional<records::OutputFile> exceptions;   // "output" + year + ".dat"
  std::optional<records::OutputFile> check;        // "check" + year + ".out"
  std::optional<records::OutputFile> grouplist;    // "authacres" + year + ".out"

  // Where the passes account for every record, when the run is replayed for
  // its budget; none in the programs' own runs.
  Account* account = nullptr;

  // A file of the year's inputs (data/ks/gw/ of the tree), a file of the tree.
  std::string input_path(const std::string& name) const;
  std::string tree_path(const std::string& below_tree) const { return folders.input(below_tree); }
};

// The run of one edition: returns the exit status (1 for a wrong command line).
int run(const Edition& ed, int argc, char** argv);

// The phases after the command line, from the grid inputs to the last listing.
void run_phases(Run& run);

// The phases, in the order of the run.
bool take_command_line(Run& run, int argc, char** argv);
void read_grid_inputs(Run& run);
void read_almena(Run& run);
void total_authorized_acres(Run& run);
void pumping_pass(Run& run);
void group_means_and_table(Run& run);
void tract_pass(Run& run);
void reassign(Run& run);
void write_plot_files(Run& run);
void write_monthly_grids(Run& run);
void mi_pass(Run& run);
void close_tract_listing(Run& run);
void close_listings(Run& run);

// The factor of a well's acres: the Almena factor when the well is on the
// Almena list, else 1.
float almena_listed_factor(const Run& run, std::int32_t pdid);

}  // namespace allocator
