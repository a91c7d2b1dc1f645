// arraytool report --ensemble TREE: the page of an ensemble that runyears
// --ensemble ran in TREE. For each program and figure of the table of years
// (TREE/ensemble/years.csv), a fan chart of the realizations' spread over the
// years (smallest, quartiles, median, largest), a table of the same numbers,
// and the realizations that stand out; then each realization with its years
// and a link to its own period page where one is beside this page.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "arrays/stats.h"
#include "html.h"
#include "pictures/chart.h"
#include "report/report.h"
#include "report/runfacts.h"
#include "runs/ensemble_table.h"

namespace fs = std::filesystem;

namespace arraytool {

// The values are taken by copy, so sorting them leaves the caller's order alone. An empty list is
// refused because front() and back() need a value; program_section calls this just for years that
// have one.
Spread spread_of(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("the spread of no values");
  std::sort(values.begin(), values.end());
  auto at = [&](double p) {
    // The quantile's place among the sorted values, counted from 0, is split into a whole index
    // and a rest. For 10, 20, 30, 40 the lower quartile has h = 0.75, between the first two: 17.5;
    // the median has h = 1.5: 25. At the last index, as with a single value, there is no next one
    // to mix in and the value itself is returned.
    const double h = double(values.size() - 1) * p;
    const std::size_t k = std::size_t(h);
    const double rest = h - double(k);
    return k + 1 < values.size() ? values[k] + rest * (values[k + 1] - values[k]) : values[k];
  };
  return {values.front(), at(0.25), at(0.5), at(0.75), values.back()};
}

namespace {

struct Figure {
  // Matched letter for letter with the table's column names; the name and the unit are what the
  // reader sees.
  const char* column;  // of the table of years
  const char* name;
  const char* unit;
};
// The order here is the order on the page. A column the table lacks is passed over, so an entry
// may name one that not every table has.
constexpr Figure shown_figures[] = {
    {"pumping", "pumping", "acre-feet"},         {"recharge", "recharge", "acre-feet"},
    {"acres", "irrigated acres", "acres"},       {"lost_af", "lost", "acre-feet"},
    {"discrepancy_percent", "discrepancy", "%"}, {"unwritten_af", "not written", "acre-feet"},
};


std::string number(double v) { return show_number(v, 2); }

// The realizations whose value lies outside the quartiles by more than 1.5
// times the distance between them.
std::vector<std::pair<std::string, double>> standing_out(const std::vector<std::pair<std::string, double>>& values,
                                                         const Spread& s) {
  // With quartiles 10 and 14 the reach is 6, so values below 4 or above 20 stand out, and 20
  // itself does not. When the quartiles are equal the reach is 0 and any value different from them
  // stands out.
  const double reach = 1.5 * (s.upper - s.lower);
  std::vector<std::pair<std::string, double>> out;
  for (const auto& [name, v] : values)
    if (v < s.lower - reach || v > s.upper + reach) out.push_back({name, v});
  return out;
}

// The section of one program: a fan chart and a table per figure that has values.
std::string program_section(const runs::EnsembleTable& table, const std::string& program,
                            std::map<std::string, int>& outstanding) {
  // Taken from every row of the program whatever its status, so a year in which all realizations
  // failed still has its place on the axis and its row in the table. All the figures share this
  // list, which gives their charts the same years.
  std::vector<std::string> years;
  for (const runs::EnsembleYear& y : table.rows)
    if (y.program == program && std::find(years.begin(), years.end(), y.year) == years.end()) years.push_back(y.year);
  std::sort(years.begin(), years.end());
  std::string body;
  for (const Figure& f : shown_figures) {
    const auto column = std::find(table.figures.begin(), table.figures.end(), f.column);
    if (column == table.figures.end()) continue;
    const std::size_t c = std::size_t(column - table.figures.begin());
    // year -> (realization, value) of the years that ended well
    std::map<std::string, std::vector<std::pair<std::string, double>>> by_year;
    // A row shorter than the header and a figure that is not a number are left out for this figure
    // alone, so the count of realizations can differ from one figure to the next in the same year.
    for (const runs::EnsembleYear& y : table.rows)
      if (y.program == program && y.status == "ok" && c < y.figures.size())
        if (const std::optional<double> v = figure_value(y.figures[c])) by_year[y.year].push_back({y.realization, *v});
    // No year has a value of this figure, so neither chart nor table is made for it.
    if (by_year.empty()) continue;
    FanChart fan{program + ": " + f.name + " by year, over the realizations", f.unit, years, {}};
    HtmlTable t(program + ": " + f.name + " (" + f.unit + ") over the realizations, by year",
                {"year", "realizations", "smallest", "lower quartile", "median", "upper quartile", "largest",
                 "stand out"},
                {false, true, true, true, true, true, true, false});
    std::string marked;
    for (const std::string& year : years) {
      const auto at = by_year.find(year);
      if (at == by_year.end()) {
        // The empty entry keeps fan.spread in step with the years, which label the chart by
        // position; without it the later years would slide one place to the left.
        fan.spread.push_back(std::nullopt);
        t.add({year, "0", "-", "-", "-", "-", "-", ""});
        continue;
      }
      std::vector<double> values;
      for (const auto& [name, v] : at->second) values.push_back(v);
      const Spread s = spread_of(values);
      fan.spread.push_back(s);
      // The test uses the same values that made the quartiles, so a far value also widens the
      // spread it is measured against.
      const std::vector<std::pair<std::string, double>> out = standing_out(at->second, s);
      std::string names;
      for (const auto& [name, v] : out) {
        names += (names.empty() ? "" : ", ") + name + " (" + number(v) + ")";
        // One count for each figure and year, added up over all the programs, since the caller
        // hands the same map to each section.
        ++outstanding[name];
      }
      if (!out.empty()) marked += (marked.empty() ? "" : ", ") + year;
      t.add({year, std::to_string(values.size()), number(s.least), number(s.lower), number(s.median),
             number(s.upper), number(s.most), names},
            !out.empty());
    }
    const std::string alt = "Fan chart of " + program + " " + f.name +
                            " by year over the realizations: the band from the smallest to the largest value, the "
                            "band between the quartiles and the median; the figures are in the table below.";
    body += "<figure>" + inline_png(fan_chart(fan).png, alt) + "<figcaption>" + escape(fan.title) +
            (marked.empty() ? "" : escape(" (realizations stand out in " + marked + ")")) + "</figcaption></figure>\n";
    body += t.html();
  }
  return section("program-" + program, program, body);
}

// Each realization with the count of its years by status, how often it
// stands out, and its period page when one is beside this page.
std::string realizations_section(const runs::EnsembleTable& table, const std::map<std::string, int>& outstanding,
                                 const std::string& out) {
  HtmlTable t("The realizations, in the order of the ensemble",
              {"realization", "years ok", "failed", "not run", "stands out", "period page"},
              {false, true, true, true, true, false});
  // Links are relative to the folder of the page being written, so the realizations' pages are
  // looked for in that folder.
  const fs::path dir = fs::path(out).parent_path();
  for (const std::string& name : table.realizations) {
    int ok = 0, failed = 0, not_run = 0;
    // The conditional picks which counter to raise: a status other than "ok" and "FAILED" counts
    // as not run. The rows of all programs are counted, so a realization with two programs over
    // ten years adds up to twenty.
    for (const runs::EnsembleYear& y : table.rows)
      if (y.realization == name) (y.status == "ok" ? ok : y.status == "FAILED" ? failed : not_run)++;
    const auto o = outstanding.find(name);
    const int times = o == outstanding.end() ? 0 : o->second;
    // Realization names are letters, digits, '.', '_' and '-': a page's name as it is.
    const std::string page = name + ".html";
    // With an error code a path that cannot be looked at gives no link instead of an exception.
    // The first test stops a realization named wet from linking to itself when this page is
    // wet.html. A page written after this one is linked once this one is made again.
    std::error_code ec;
    const bool linked = fs::path(page) != fs::path(out).filename() && fs::is_regular_file(dir / page, ec);
    // These cells are passed as HTML because one may hold a link, hence the escape of each text
    // that comes from the table. The row is marked when a year failed or did not run, or when a
    // figure stands out.
    t.add_html({escape(name), std::to_string(ok), std::to_string(failed), std::to_string(not_run),
                times == 0 ? "" : std::to_string(times) + (times == 1 ? " figure-year" : " figure-years"),
                linked ? "<a href=\"" + escape(page) + "\">" + escape(page) + "</a>" : "-"},
               failed + not_run > 0 || times > 0);
  }
  const std::string body =
      "<p>A realization's own period page is linked where one is beside this page under its name "
      "(<code>arraytool report --period TREE/realizations/NAME --out NAME.html</code>). Realizations with failed "
      "years, years that did not run or figures that stand out are in bold between heavy lines.</p>\n" +
      t.html();
  return section("realizations", "Realizations", body);
}


}  // namespace

// No error stream is used: a table that cannot be read or a page that cannot be written comes out
// as an exception, which report turns into a message and status 2.
int ensemble_page(const ReportOptions& o, std::ostream& out, std::ostream&) {
  const runs::EnsembleTable table = runs::read_ensemble_table(o.ensemble);
  // Programs keep the order in which the table first names them, which is the order of their
  // sections. Years are sorted below, since the opening sentence takes the first and the last as
  // the span.
  std::vector<std::string> programs, years;
  for (const runs::EnsembleYear& y : table.rows) {
    if (std::find(programs.begin(), programs.end(), y.program) == programs.end()) programs.push_back(y.program);
    if (std::find(years.begin(), years.end(), y.year) == years.end()) years.push_back(y.year);
  }
  std::sort(years.begin(), years.end());
  const std::string title = "Report of the ensemble in " + o.ensemble;
  std::string html = page_start(title) + "<h1>" + escape(title) + "</h1>\n";
  html += "<p>" + std::to_string(table.realizations.size()) + " realizations, " + std::to_string(programs.size()) +
          (programs.size() == 1 ? " program" : " programs") + ", " + std::to_string(years.size()) +
          (years.size() == 1 ? " year" : " years") + " (" + escape(years.front()) +
          (years.size() > 1 ? " to " + escape(years.back()) : "") + "), from " + escape(table.path) +
          ". For each figure and year the spread over the realizations whose year ended well: the smallest and "
          "largest value, the quartiles and the median (the quartiles interpolated between the sorted values, as "
          "spreadsheets do). A realization stands out in a year when its value lies outside the quartiles by more "
          "than 1.5 times the distance between them; such years are in bold between heavy lines.</p>\n";
  // Filled by the program sections and read by the section of the realizations, which therefore
  // has to be made after all of them.
  std::map<std::string, int> outstanding;
  for (const std::string& p : programs) html += program_section(table, p, outstanding);
  html += realizations_section(table, outstanding, o.out);
  html += page_end(footer_text());
  write_page(o.out, html);
  out << "ensemble page: " << table.realizations.size() << " realizations\n";
  return 0;
}

}  // namespace arraytool
