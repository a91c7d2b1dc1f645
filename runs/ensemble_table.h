// The table of an ensemble's years that runyears --ensemble writes into
// TREE/ensemble/years.csv: a row per realization, program and year with the
// year's status and figures. arraytool reads it to export and to show an
// ensemble.
#pragma once
#include <string>
#include <vector>

namespace runs {

struct EnsembleYear {
  std::string realization, program, year;
  std::string status;                // "ok", "FAILED" or "not run"
  std::vector<std::string> figures;  // the columns after status, as the header names them
};

struct EnsembleTable {
  std::string path;                       // TREE/ensemble/years.csv
  std::vector<std::string> realizations;  // in the ensemble's order
  std::vector<std::string> figures;       // the header's names of the columns after status
  std::vector<EnsembleYear> rows;         // in the table's order
};

// Whether a name can be a realization's folder: letters, digits, '.', '_'
// and '-', not starting with '.', at most 64 characters.
bool valid_realization_name(const std::string& name);

// Reads TREE/ensemble/years.csv. Throws std::runtime_error naming the file
// (and line) when there is none, it is no such table, a realization's name
// could not be its folder, a program is not one runyears runs or a year has
// not four digits.
EnsembleTable read_ensemble_table(const std::string& tree);

}  // namespace runs
