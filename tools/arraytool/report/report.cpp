#include "report/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "budgetview/budget_view.h"
#include "pictures/chart.h"
#include "compare/compare.h"
#include "pictures/draw.h"
#include "grid/arrayfile.h"
#include "html.h"
#include "runs/kinds.h"
#include "report/runfacts.h"
#include "runs/programs.h"
#include "runs/record.h"
#include "arrays/stats.h"
#include "arrays/totals.h"

namespace fs = std::filesystem;

namespace arraytool {

std::vector<bool> departures(const std::vector<std::optional<double>>& values, double share) {
  std::vector<bool> out(values.size(), false);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    double sum = 0;
    int n = 0;
    if (i > 0 && values[i - 1]) sum += *values[i - 1], ++n;
    if (i + 1 < values.size() && values[i + 1]) sum += *values[i + 1], ++n;
    if (n == 0) continue;
    const double mean = sum / n;
    out[i] = std::fabs(*values[i] - mean) > share * std::fabs(mean);
  }
  return out;
}

namespace {

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string with_unit(const std::string& number, const std::string& unit) {
  return unit.empty() ? number : number + " " + unit;
}

std::string section(const std::string& id, const std::string& heading, const std::string& body) {
  return "<section aria-labelledby=\"" + id + "\">\n<h2 id=\"" + id + "\">" + escape(heading) + "</h2>\n" + body +
         "</section>\n";
}

std::string figure(const std::string& img, const std::string& caption) {
  return "<figure>" + img + "<figcaption>" + escape(caption) + "</figcaption></figure>\n";
}

std::string chart_img(const ChartPicture& c, const std::string& alt) { return inline_png(c.png, alt); }

std::string facts_list(const std::vector<std::pair<std::string, std::string>>& facts) {
  std::string s = "<dl class=\"facts\">\n";
  for (const auto& [k, v] : facts) s += "<dt>" + escape(k) + "</dt><dd>" + escape(v) + "</dd>\n";
  return s + "</dl>\n";
}

std::string pre(const std::vector<std::string>& lines) {
  std::string s = "<pre>";
  for (const std::string& l : lines) s += escape(l) + "\n";
  return s + "</pre>\n";
}

const char* edition_of(const std::string& program) {
  if (program == "wellfluxv12") return "groundwater allocator, edition 12";
  if (program == "wellfluxv11") return "groundwater allocator, edition 11";
  if (program == "wellfluxv10") return "groundwater allocator, edition 10";
  return "surface-water return builder, edition 3";
}

// --- the page of one run ----------------------------------------------------

std::string run_section(const RunFacts& f) {
  std::vector<std::pair<std::string, std::string>> facts{
      {"program", f.program},
      {"edition", edition_of(f.program)},
      {"year", f.year},
  };
  if (f.program != "flumerv3") facts.push_back({"Almena factor", f.factor.empty() ? "not on the console" : f.factor});
  facts.push_back({"working folder", f.workdir});
  facts.push_back({"ran", f.ran_at.empty() ? "unknown" : f.ran_at});
  facts.push_back({"status", f.status});
  std::string body = facts_list(facts);

  body += "<h3>Warnings on the console</h3>\n";
  if (f.console.empty())
    body += "<p>No console log was found in the folder (log/" + escape(f.year) + ".log or console.log).</p>\n";
  else if (f.warnings.empty())
    body += "<p class=\"plain\">No warning.</p>\n";
  else
    body += "<p>" + escape(plural(f.warnings.size(), "line warns", "lines warn")) + ":</p>\n" + pre(f.warnings);

  body += "<h3>Exceptions listing: records dropped or put back, by reason</h3>\n";
  if (f.reasons.empty()) {
    body += f.listing.empty() ? "<p>No exceptions listing (ks/output" + escape(f.year) + ".dat) was found.</p>\n"
                              : "<p class=\"plain\">The listing names no record.</p>\n";
  } else {
    HtmlTable t("Lines of ks/output" + f.year + ".dat by reason", {"reason", "lines"}, {false, true});
    for (const ListingReason& r : f.reasons) t.add({r.reason, std::to_string(r.lines.size())});
    body += t.html();
    for (const ListingReason& r : f.reasons)
      body += "<details><summary>" + escape(r.reason) + ": the " + escape(plural(r.lines.size(), "line", "lines")) +
              "</summary>\n" + pre(r.lines) + "</details>\n";
  }
  return section("run", "The run", body);
}

// The arrays of the year and their rows of the totals table.
struct YearArrays {
  std::vector<TotalsRow> rows;
};

bool monthly_array(const TotalsRow& r, const std::string& ext) {
  return r.kind && !r.kind->plot && !r.year_total && r.kind->ext == ext && r.kind->month > 0;
}

std::string totals_section(const std::vector<TotalsRow>& rows, const std::string& year) {
  // The chart: the six months of pumping and recharge.
  Chart chart;
  chart.title = "Pumping and recharge, May to October " + year;
  chart.unit = "acre-feet";
  for (int m = 5; m <= 10; ++m) chart.labels.push_back(month_name(m));
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"pmp", "groundwater pumping"}, {"rcg", "groundwater recharge"}, {"rcs", "surface-water recharge"}};
  for (const auto& [ext, name] : kinds) {
    ChartSeries s{name, std::vector<std::optional<double>>(6)};
    bool any = false;
    for (const TotalsRow& r : rows)
      if (monthly_array(r, ext) && r.kind->month >= 5 && r.kind->month <= 10) {
        s.values[std::size_t(r.kind->month - 5)] = r.s.sum;
        any = true;
      }
    if (any) chart.series.push_back(s);
  }
  std::string body;
  if (!chart.series.empty()) {
    std::string alt = "Bar chart of the monthly sums, May to October " + year + ":";
    for (const ChartSeries& s : chart.series) alt += " " + s.name + " dark to light in the key's order;";
    alt += " the figures are in the table below.";
    body += figure(chart_img(bar_chart(chart), alt), chart.title + " (the table below gives the figures)");
  }
  HtmlTable t("The arrays of " + year + ": sums and extremes",
              {"file", "what", "sum", "cells not 0", "smallest", "largest", "largest at", "asterisks"},
              {false, false, true, true, true, true, false, true});
  for (const TotalsRow& r : rows) {
    const ArrayStats& s = r.s;
    const bool v = s.any_value;
    t.add({r.file, r.what, with_unit(show_sum(s.sum, r.decimals), r.unit), std::to_string(s.nonzero),
           v ? with_unit(show_number(s.smallest, r.decimals), r.unit) : "-",
           v ? with_unit(show_number(s.largest, r.decimals), r.unit) : "-", v ? show_cell(s.largest_at) : "-",
           std::to_string(s.asterisks)},
          r.year_total);
  }
  body += t.empty() ? "<p>No array of " + escape(year) + " was found.</p>\n" : t.html();
  return section("totals", "Totals, month by month", body);
}

std::string map_figures(const std::vector<KeptPicture>& pics, const std::vector<std::string>& captions) {
  std::string s = "<div class=\"maps\">\n";
  for (std::size_t i = 0; i < pics.size(); ++i)
    s += figure(inline_png(pics[i].png, "Map: " + captions[i] + " (legend at the right of the map)"), captions[i]);
  return s + "</div>\n";
}

std::string maps_section(const std::vector<TotalsRow>& rows, const std::string& ks, const ReportOptions& o,
                         const MapContext& ctx, std::ostream& err, bool& trouble) {
  std::vector<KeptPicture> pics;
  std::vector<std::string> captions;
  MapOptions mo = o.map;
  mo.keep = &pics;
  for (const TotalsRow& r : rows) {
    if (!r.kind || r.kind->plot || r.year_total) continue;
    if (r.kind->month != 0 && r.kind->month != o.month) continue;
    const std::string path = (fs::path(ks) / fs::path(r.file).filename()).string();
    try {
      value_picture(grid::read_array_file(path), path, ctx, mo);
      captions.push_back(r.kind->title());
    } catch (const std::exception& e) {
      err << "arraytool: " << e.what() << '\n';
      trouble = true;
    }
  }
  std::string body = "<p>The annual arrays and the arrays of " + escape(month_name(o.month)) +
                     "; cells outside the model are white, cells with 0 grey.</p>\n";
  body += pics.empty() ? "<p>No array to draw.</p>\n" : map_figures(pics, captions);
  return section("maps", "Maps", body);
}

std::string against_section(const RunFacts& f, const ReportOptions& o, std::ostream& err, bool& trouble) {
  std::vector<KeptPicture> pics;
  CompareOptions co;
  co.a = (fs::path(o.against) / "ks").string();
  co.b = (fs::path(f.workdir) / "ks").string();
  co.pictures = true;
  co.leeway.crop = true;  // a few differing cells show large, with their row and column numbers
  co.map = o.map;
  co.map.cell_given = false;
  co.map.keep = &pics;
  co.only = f.year;
  std::ostringstream said, complaints;
  const int status = compare(co, said, complaints);
  std::string body = "<p>A: " + escape(co.a) + " (the older run), B: " + escape(co.b) + " (this run); files of " +
                     escape(f.year) + " paired by name.</p>\n";
  if (status == 2) {
    err << complaints.str();
    trouble = true;
    body += "<p class=\"plain\">The runs could not be compared:</p>\n" + pre({complaints.str()});
  } else if (status == 0) {
    body += "<p class=\"plain\">No difference: every file of " + escape(f.year) + " is identical in both runs.</p>\n";
  } else {
    std::vector<std::string> lines;
    std::istringstream in(said.str());
    for (std::string l; std::getline(in, l);)
      if (!l.starts_with("  picture: ")) lines.push_back(l);
    body += "<p class=\"plain\">The runs differ:</p>\n" + pre(lines);
    std::vector<std::string> captions;
    for (const KeptPicture& p : pics) captions.push_back("Difference map (B - A) of " + p.name);
    if (!pics.empty()) body += map_figures(pics, captions);
  }
  return section("against", "Against the older run", body);
}

MapOptions map_options_for(const ReportOptions& o, const std::string& workdir) {
  MapOptions m = o.map;
  std::error_code ec;
  if (m.ibound.empty()) m.ibound = (fs::path(workdir) / "../static/02.ibound").lexically_normal().string();
  if (!fs::is_regular_file(m.ibound, ec)) m.ibound.clear();
  if (m.counties.empty()) {
    const std::string c = (fs::path(workdir) / "../data0/cty.flg").lexically_normal().string();
    if (fs::is_regular_file(c, ec)) m.counties = c;
  }
  return m;
}

std::string footer_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char s[40];
  std::strftime(s, sizeof s, "%Y-%m-%d %H:%M UTC", &tm);
  return std::string("Written by arraytool report on ") + s + ".";
}

// The page of one run; returns 0, or 2 when a part could not be made. The
// budget made for the page is handed to `budget` when given.
int run_page(const ReportOptions& o, const std::string& out_path, std::ostream& err, const std::string& back_link = "",
             BudgetView* budget = nullptr) {
  const RunFacts f = run_facts(o.workdir, o.year, o.console);
  ReportOptions ro = o;
  ro.map = map_options_for(o, o.workdir);
  MapContext ctx;
  try {
    ctx = load_map_context(ro.map);
  } catch (const std::exception& e) {
    err << "arraytool: " << e.what() << '\n';
    return 2;
  }
  bool trouble = false;
  const std::string ks = (fs::path(o.workdir) / "ks").string();
  std::vector<TotalsRow> rows;
  if (collect_totals({ks}, rows, err, f.year) != 0) trouble = true;

  const std::string title = f.program + " " + f.year + ": report of the run";
  std::string html = page_start(title);
  html += "<h1>" + escape(title) + "</h1>\n";
  if (!back_link.empty()) html += "<p><a href=\"" + escape(back_link) + "\">Back to the period</a></p>\n";
  html += "<nav aria-label=\"Contents\"><ul><li><a href=\"#run\">The run</a></li><li><a href=\"#budget\">Budget</a></li>"
          "<li><a href=\"#totals\">Totals</a></li><li><a href=\"#maps\">Maps</a></li>";
  if (!o.against.empty()) html += "<li><a href=\"#against\">Against the older run</a></li>";
  html += "</ul></nav>\n";
  html += run_section(f);
  BudgetView b = budget_view(o.workdir, f.program, f.year);
  html += section("budget", "Budget", b.html);
  html += totals_section(rows, f.year);
  html += maps_section(rows, ks, ro, ctx, err, trouble);
  if (!o.against.empty()) html += against_section(f, ro, err, trouble);
  html += page_end(footer_text());
  write_page(out_path, html);
  if (budget) *budget = std::move(b);
  return trouble ? 2 : 0;
}

// --- the page of a period ---------------------------------------------------

std::optional<double> number_of(const std::string& text) {
  if (text.empty() || text == "-" || text.find('*') != std::string::npos) return std::nullopt;
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    return used == text.size() ? std::optional<double>(v) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct PeriodYear {
  std::string year;
  std::optional<runyears::YearRecord> record;
  BudgetView budget;
  std::string page;  // file name of its page, "" when none
};

std::string page_name(const std::string& out, const std::string& program, const std::string& year) {
  return fs::path(out).stem().string() + "-" + program + "-" + year + ".html";
}

std::string program_section(const std::string& program, const fs::path& workdir, const ReportOptions& o,
                            std::ostream& out, std::ostream& err, bool& trouble) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(workdir / "log", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if ((p.extension() == ".status" || p.extension() == ".log") && p.stem().string().size() == 4)
      names.insert(p.stem().string());
  }
  std::vector<PeriodYear> years;
  for (const std::string& y : names) {
    PeriodYear py{y, runyears::read_record((workdir / ("log/" + y + ".status")).string()), {}, {}};
    if (py.record && py.record->ok) {
      ReportOptions yo = o;
      yo.workdir = workdir.string();
      yo.year = y;
      yo.period.clear();
      yo.against.clear();
      py.page = page_name(o.out, program, y);
      const std::string path = (fs::path(o.out).parent_path() / py.page).string();
      try {
        if (run_page(yo, path, err, fs::path(o.out).filename().string(), &py.budget) != 0) trouble = true;
        out << "  " << y << ": " << path << '\n';
      } catch (const std::exception& e) {
        err << "arraytool: " << e.what() << '\n';
        trouble = true;
        py.page.clear();
      }
    }
    years.push_back(std::move(py));
  }

  struct Quantity {
    std::string name, unit;
    std::string runyears::Totals::*field;
  };
  std::vector<Quantity> quantities;
  if (program != "flumerv3") quantities.push_back({"pumping", "af", &runyears::Totals::pumping});
  quantities.push_back({"recharge", "af", &runyears::Totals::recharge});
  quantities.push_back({"irrigated acres", "ac", &runyears::Totals::acres});

  std::vector<std::vector<std::optional<double>>> values(quantities.size());
  std::vector<std::vector<bool>> marks;
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    for (const PeriodYear& py : years)
      values[q].push_back(py.record && py.record->ok ? number_of(py.record->totals.*quantities[q].field) : std::nullopt);
    marks.push_back(departures(values[q], o.departure));
  }
  // The budget's quantities, from the first year that has a budget.
  std::vector<std::string> lost_names;
  for (const PeriodYear& py : years)
    if (py.budget.available) {
      for (const BudgetLoss& l : py.budget.losses) lost_names.push_back(l.quantity + " lost (" + l.unit + ")");
      break;
    }

  std::vector<std::string> header{"year", "status"};
  std::vector<bool> numeric{false, false};
  for (const Quantity& q : quantities) header.push_back(q.name + " (" + q.unit + ")"), numeric.push_back(true);
  for (const std::string& n : lost_names) header.push_back(n), numeric.push_back(true);
  header.push_back("warnings"), numeric.push_back(true);
  header.push_back("stands out"), numeric.push_back(false);
  header.push_back("page"), numeric.push_back(false);
  HtmlTable t(program + ": one row per year", header, numeric);
  std::vector<std::string> labels;
  std::vector<bool> any_mark(years.size(), false);
  for (std::size_t i = 0; i < years.size(); ++i) {
    const PeriodYear& py = years[i];
    labels.push_back(py.year);
    std::vector<std::string> row{escape(py.year)};
    const bool ok = py.record && py.record->ok;
    row.push_back(!py.record ? "no record: not finished" : ok ? "ok" : escape("FAILED: " + py.record->stop));
    std::string stands;
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      row.push_back(py.record ? escape(py.record->totals.*quantities[q].field) : "-");
      if (marks[q][i]) {
        stands += (stands.empty() ? "" : ", ") + quantities[q].name;
        any_mark[i] = true;
      }
    }
    for (std::size_t l = 0; l < lost_names.size(); ++l)
      row.push_back(py.budget.available && l < py.budget.losses.size() ? show_number(py.budget.losses[l].lost, 2) : "-");
    row.push_back(py.record ? std::to_string(py.record->warnings) : "-");
    row.push_back(escape(stands));
    row.push_back(py.page.empty() ? "-" : "<a href=\"" + escape(py.page) + "\">" + escape(py.year) + "</a>");
    t.add_html(row, !ok || any_mark[i]);
  }
  std::string body = "<p>Working folder " + escape(workdir.string()) + ". A year stands out when a total departs " +
                     "from the mean of the years beside it by more than " + show_number(o.departure * 100, -1) +
                     " %; such years, and failed years, are in bold between heavy lines. The years' totals are " +
                     "those runyears recorded from each year's check file.</p>\n";
  body += t.html();
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    Chart c;
    c.title = program + ": " + quantities[q].name + " by year";
    c.unit = quantities[q].unit == "af" ? "acre-feet" : "acres";
    c.labels = labels;
    c.series.push_back({quantities[q].name, values[q]});
    c.marked = marks[q];
    std::string marked_years;
    for (std::size_t i = 0; i < years.size(); ++i)
      if (marks[q][i]) marked_years += (marked_years.empty() ? "" : ", ") + years[i].year;
    const std::string alt = "Line chart of " + quantities[q].name + " by year; " +
                            (marked_years.empty() ? "no year stands out" : "ringed, the years that stand out: " + marked_years) +
                            "; the figures are in the table above.";
    body += figure(chart_img(line_chart(c), alt),
                   c.title + (marked_years.empty() ? "" : " (ringed: " + marked_years + ")"));
  }
  return section("program-" + program, program, body);
}

int period_page(const ReportOptions& o, std::ostream& out, std::ostream& err) {
  const fs::path tree(o.period);
  std::vector<std::string> programs;
  for (const std::string p : {"wellfluxv12", "wellfluxv11", "wellfluxv10", "flumerv3"}) {
    std::error_code ec;
    if (fs::is_directory(tree / runyears::workdir(*runyears::program_named(p)) / "log", ec)) programs.push_back(p);
  }
  if (programs.empty())
    throw std::runtime_error(o.period + ": not a runyears tree (no " +
                             runyears::workdir({"PROGRAM", runyears::Kind::allocator}) + "/log folder in it)");
  bool trouble = false;
  const std::string title = "Report of the period in " + o.period;
  std::string html = page_start(title) + "<h1>" + escape(title) + "</h1>\n";
  out << "year pages:\n";
  for (const std::string& p : programs)
    html += program_section(p, tree / runyears::workdir(*runyears::program_named(p)), o, out, err, trouble);
  html += page_end(footer_text());
  write_page(o.out, html);
  return trouble ? 2 : 0;
}

}  // namespace

int report(const ReportOptions& o, std::ostream& out, std::ostream& err) {
  try {
    std::error_code ec;
    if (!o.against.empty() && !fs::is_directory(fs::path(o.against) / "ks", ec))
      throw std::runtime_error((fs::path(o.against) / "ks").string() + ": no such folder");
    const fs::path parent = fs::path(o.out).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error(parent.string() + ": cannot make the folder: " + ec.message());
    const int status = o.period.empty() ? run_page(o, o.out, err) : period_page(o, out, err);
    out << "report: " << o.out << '\n';
    return status;
  } catch (const std::exception& e) {
    err << "arraytool: " << e.what() << '\n';
    return 2;
  }
}

int report_command(const Args& args, std::ostream& out, std::ostream& err) {
  ReportOptions o;
  o.map.cell = 2;
  bool out_given = false;
  const std::vector<std::string> rest = take_map_options(args, o.map, "--out", "report", out_given,
                                                         {"--against", "--period", "--year", "--month", "--console",
                                                          "--departure"});
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (!a.starts_with("--")) {
      plain.push_back(a);
      continue;
    }
    if (i + 1 == rest.size()) throw UsageError{"report: " + a + " needs a value"};
    const std::string& v = rest[++i];
    if (a == "--against") {
      o.against = v;
    } else if (a == "--period") {
      o.period = v;
    } else if (a == "--console") {
      o.console = v;
    } else if (a == "--year") {
      if (v.size() != 4 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw UsageError{"report: --year takes a year of four digits, not " + v};
      o.year = v;
    } else if (a == "--month") {
      if (v.size() < 1 || v.size() > 2 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(v) < 1 || std::stoi(v) > 12)
        throw UsageError{"report: --month takes a month from 1 to 12, not " + v};
      o.month = std::stoi(v);
    } else {
      const std::optional<double> share = number_of(v);
      if (!share || *share <= 0 || *share > 10)
        throw UsageError{"report: --departure takes a share above 0 (0.25 for 25 %), not " + v};
      o.departure = *share;
    }
  }
  if (!out_given) throw UsageError{"report: --out FILE.html names the page to write"};
  o.out = o.map.out_dir;
  o.map.out_dir = ".";
  if (plain.size() > 1) throw UsageError{"report: name one working folder"};
  if (!plain.empty()) o.workdir = plain[0];
  if (!o.period.empty() && (!plain.empty() || !o.against.empty() || !o.year.empty()))
    throw UsageError{"report: --period TREE takes no working folder, --against or --year"};
  return report(o, out, err);
}

}  // namespace arraytool
