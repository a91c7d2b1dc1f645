// One page that shows a run, and one that shows a period of runs: what the
// other commands produce (totals, pictures, compare, budget) composed into a
// self-contained HTML file.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands.h"
#include "pictures/chart.h"
#include "pictures/pictures.h"

namespace arraytool {

struct ReportOptions {
  std::string workdir = ".";  // the run's working folder (holding ks/)
  std::string year;           // "" : the latest year of the folder
  std::string console;        // "" : log/YEAR.log or console.log of the folder
  std::string against;        // an older working folder to compare with, or ""
  std::string factor;         // the Almena factor for the budget, "" : from the console log
  std::string zones;          // a zone file for the budget, "" : the counties
  std::string rgen;           // an rgen parameter file: the page of its run instead
  std::string period;         // a runyears tree: the page of the period instead
  std::string ensemble;       // the tree of an ensemble: the page of the ensemble instead
  std::string out;            // the page to write
  int month = 7;              // the month whose maps are shown
  double departure = 0.25;    // period: a year departs from its neighbours by more than this share
  MapOptions map;             // boundary and county files, pixels a cell
  bool whole_grid = false;    // maps of the whole model instead of the part that holds data
  int jobs = 0;               // year pages of a period, and parts of a page, made at a time; 0 : the processors
};

// Writes the page (and, for a period, each year's page beside it); tells on
// out where they are. 0 when written, 2 on trouble.
int report(const ReportOptions& o, std::ostream& out, std::ostream& err);

// For each value, whether it departs from the mean of its neighbours (the
// values before and after it that exist) by more than `share` of that mean.
std::vector<bool> departures(const std::vector<std::optional<double>>& values, double share);

// A section of a page under its heading (the heading escaped here).
std::string section(const std::string& id, const std::string& heading, const std::string& body);
// The footer of a page: when arraytool report wrote it.
std::string footer_text();

// The page of an ensemble (report/ensemble.cpp): fan charts of each
// program's figures over the years, the realizations that stand out, links
// to the realizations' period pages. 0 when written; throws
// std::runtime_error.
int ensemble_page(const ReportOptions& o, std::ostream& out, std::ostream& err);

// The smallest, the quartiles, the median and the largest of the values (at
// least one); the quartiles and the median interpolated linearly between the
// sorted values, at (n - 1) p.
Spread spread_of(std::vector<double> values);

}  // namespace arraytool
