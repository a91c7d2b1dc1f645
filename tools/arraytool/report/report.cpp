/*
 * Reads the command line of the report and writes its HTML: one page for a run, an rgen run or an
 * ensemble, and for a period one page more for each year that ran well. report_command checks the
 * words into a ReportOptions, from which report picks the page maker. A maker gathers its budget,
 * arrays and maps, joins the sections in a fixed order and writes the file last. Parts made at the
 * same time fill variables of their own, and the messages of maps and comparison wait in string
 * streams so that threads do not change their order. A part that fails sets a trouble flag, which
 * becomes status 2, while the rest of the page is still made.
 */
#include "report/report.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "budgetview/budget_view.h"
#include "pictures/chart.h"
#include "compare/compare.h"
#include "pictures/draw.h"
#include "pictures/layout.h"
#include "grid/arrayfile.h"
#include "html.h"
#include "records/background.h"
#include "runs/kinds.h"
#include "report/runfacts.h"
#include "runs/programs.h"
#include "runs/record.h"
#include "arrays/stats.h"
#include "arrays/totals.h"

namespace fs = std::filesystem;

namespace arraytool {

// Marks the values that lie further than the given share from the mean of their direct neighbours.
// The result has one entry for each value, so that it can be read by the same index.
std::vector<bool> departures(const std::vector<std::optional<double>>& values, double share) {
  std::vector<bool> out(values.size(), false);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    double sum = 0;
    int n = 0;
    // A missing neighbour is left out of the mean, so the first and last values and those beside a
    // gap are held against one neighbour. With none at all the value is not marked.
    if (i > 0 && values[i - 1]) sum += *values[i - 1], ++n;
    if (i + 1 < values.size() && values[i + 1]) sum += *values[i + 1], ++n;
    if (n == 0) continue;
    const double mean = sum / n;
    // For 100, 100, 160, 100, 100 and a share of 0.25 only the 160 is marked: it is 60 from a mean
    // of 100. The values beside it are 30 from a mean of 130, under the limit of 32.5. When the
    // mean is 0 any other value is marked.
    out[i] = std::fabs(*values[i] - mean) > share * std::fabs(mean);
  }
  return out;
}

namespace {

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string join(const std::vector<std::string>& parts, const std::string& between) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? between : "") + parts[i];
  return s;
}

// The text is copied out before the file's bytes go away at the end of the block. The reader's own
// error is passed on as a std::runtime_error with the same words, which report catches.
std::string text_of_file(const std::string& path) {
  try {
    const grid::FileBytes bytes(path);
    return std::string(bytes.view());
  } catch (const grid::ArrayFileError& e) {
    throw std::runtime_error(e.what());
  }
}

// A folder as the page names it: as given, and by its own name when given
// as "." or "..", which name no folder on a page read elsewhere.
std::string folder_name(const std::string& dir) {
  // Normalising comes first, so "runs/.." is seen as "." too. A path that ends in a slash has an
  // empty last part and also takes the longer way below.
  const fs::path p = fs::path(dir).lexically_normal();
  const std::string given = p.string();
  if (p.filename() != "." && p.filename() != ".." && !p.filename().empty()) return given;
  std::error_code ec;
  // For "." in /data/run1 this gives "run1 (the current folder)". The error code keeps a folder
  // that cannot be resolved from raising; if no name comes out, as at the root, the path is shown
  // as given.
  const fs::path whole = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  const std::string name = whole.filename().string();
  if (name.empty()) return given;
  return name + (given == "." || given == "./" ? " (the current folder)" : " (" + given + ")");
}

// A file name as a link's address: every byte but letters, digits and - . _ ~
// percent-encoded.
std::string url_encoded(const std::string& name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string s;
  // The bytes are read as unsigned, since a negative char would index before the hex table and is
  // not allowed in isalnum. "a b" becomes "a%20b"; a slash is encoded too, so this is for one name
  // and not for a path.
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      s += char(c);
    else
      s += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return s;
}

std::string with_unit(const std::string& number, const std::string& unit) {
  return unit.empty() ? number : number + " " + unit;
}


std::string figure(const std::string& img, const std::string& caption) {
  return "<figure>" + img + "<figcaption>" + escape(caption) + "</figcaption></figure>\n";
}

std::string chart_img(const ChartPicture& c, const std::string& alt) { return inline_png(c.png, alt); }

// Both columns are escaped here, so callers pass plain text; text escaped beforehand would show
// its entities.
std::string facts_list(const std::vector<std::pair<std::string, std::string>>& facts) {
  std::string s = "<dl class=\"facts\">\n";
  for (const auto& [k, v] : facts) s += "<dt>" + escape(k) + "</dt><dd>" + escape(v) + "</dd>\n";
  return s + "</dl>\n";
}

// Takes the lines as plain text and escapes each one.
std::string pre(const std::vector<std::string>& lines) {
  std::string s = "<pre>";
  for (const std::string& l : lines) s += escape(l) + "\n";
  return s + "</pre>\n";
}

// Any name but the three tested gets the last text, so another program needs a line of its own
// here.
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
  // The factor has no row for flumerv3. For the others an empty factor is said in words, so that
  // the row does not look forgotten.
  if (f.program != "flumerv3") facts.push_back({"Almena factor", f.factor.empty() ? "not on the console" : f.factor});
  facts.push_back({"working folder", folder_name(f.workdir)});
  facts.push_back({"ran", f.ran_at.empty() ? "unknown" : f.ran_at});
  facts.push_back({"status", f.status});
  std::string body = facts_list(facts);

  // The cases go from worst to best: a log that could not be read, then none found, then no
  // warning. The order matters because a log that could not be read may leave the other fields
  // empty as well, and "No warning" would then be false.
  body += "<h3>Warnings on the console</h3>\n";
  if (!f.console_trouble.empty())
    body += "<p class=\"plain\">The console log could not be read: " + escape(f.console_trouble) + "</p>\n";
  else if (f.console.empty())
    body += "<p>No console log was found in the folder (log/" + escape(f.year) + ".log or console.log).</p>\n";
  else if (f.warnings.empty())
    body += "<p class=\"plain\">No warning.</p>\n";
  else
    body += "<p>" + escape(plural(f.warnings.size(), "line warns", "lines warn")) + ":</p>\n" + pre(f.warnings);

  body += "<h3>Exceptions listing: records dropped or put back, by reason</h3>\n";
  // Trouble is tested first here too. An empty list of reasons then means one of two things, told
  // apart by whether a listing was found.
  if (!f.listing_trouble.empty()) {
    body += "<p class=\"plain\">The exceptions listing could not be read: " + escape(f.listing_trouble) + "</p>\n";
  } else if (f.reasons.empty()) {
    body += f.listing.empty() ? "<p>No exceptions listing (ks/output" + escape(f.year) + ".dat) was found.</p>\n"
                              : "<p class=\"plain\">The listing names no record.</p>\n";
  } else {
    HtmlTable t("Lines of ks/output" + f.year + ".dat by reason", {"reason", "lines"}, {false, true});
    for (const ListingReason& r : f.reasons) t.add({r.reason, std::to_string(r.lines.size())});
    body += t.html();
    // Each reason's lines are folded away under a summary, so a long listing does not push the
    // rest of the page down.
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

// The kind is a pointer and is null for a file of no known kind, so it is tested before anything
// is read through it. Yearly totals, plot files and arrays with month 0 do not count as monthly.
bool monthly_array(const TotalsRow& r, const std::string& ext) {
  return r.kind && !r.kind->plot && !r.year_total && r.kind->ext == ext && r.kind->month > 0;
}

std::string totals_section(const std::vector<TotalsRow>& rows, const std::string& year) {
  // The chart: the six months of pumping and recharge.
  Chart chart;
  chart.title = "Pumping and recharge, May to October " + year;
  chart.unit = "acre-feet";
  for (int m = 5; m <= 10; ++m) chart.labels.push_back(month_name(m));
  // The first word is the extension that picks the rows, the second the name in the chart's key.
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"pmp", "groundwater pumping"}, {"rcg", "groundwater recharge"}, {"rcs", "surface-water recharge"}};
  for (const auto& [ext, name] : kinds) {
    // Six empty slots, May in slot 0 and October in slot 5. A month without an array stays empty
    // instead of becoming a 0, which would read as a month without pumping.
    ChartSeries s{name, std::vector<std::optional<double>>(6)};
    bool any = false;
    for (const TotalsRow& r : rows)
      if (monthly_array(r, ext) && r.kind->month >= 5 && r.kind->month <= 10) {
        s.values[std::size_t(r.kind->month - 5)] = r.s.sum;
        any = true;
      }
    // A kind with no month found gets no series, and with no series at all the chart is left out.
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
    // Without a single value the extremes hold nothing to show, so the three cells get a dash; the
    // sum and the counts are still given.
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

// Picture and caption are paired by index, so both lists must have the same length and order.
// maps_section ensures this by adding a caption only after its picture was made.
std::string map_figures(const std::vector<KeptPicture>& pics, const std::vector<std::string>& captions) {
  std::string s = "<div class=\"maps\">\n";
  for (std::size_t i = 0; i < pics.size(); ++i)
    s += figure(inline_png(pics[i].png, "Map: " + captions[i] + " (legend at the right of the map)"), captions[i]);
  return s + "</div>\n";
}

// The part of the grid the maps show, in words.
std::string window_words(const Window& w) {
  // The last column and row are included: j0 10 with 5 columns reads "columns 10 to 14".
  return "columns " + std::to_string(w.j0) + " to " + std::to_string(w.j0 + w.cols - 1) + ", rows " +
         std::to_string(w.i0) + " to " + std::to_string(w.i0 + w.rows - 1);
}

bool whole(const Window& w) { return w.cols == grid::ncol && w.rows == grid::nrow; }

// An array a page's maps show, as the totals read it.
struct Shown {
  // The array is held here by value, so the maps can be drawn after the reading is over without
  // opening the file again.
  grid::ArrayFile a;
  std::string path, caption;
  bool of_month = false;
};

// The arrays of a run's folder: their rows of the totals table and the arrays
// the maps show (the annual ones and those of the month), each file read once.
struct RunArrays {
  std::vector<TotalsRow> rows;
  std::vector<Shown> shown;
};

RunArrays read_run_arrays(const std::string& folder, const std::string& only, int month, std::ostream& err,
                          bool& trouble) {
  RunArrays r;
  // Called for each array while the totals are collected. It moves the array out instead of
  // copying it, so a large grid is held in memory once.
  const auto keep = [&](const TotalsRow& row, grid::ArrayFile& a) {
    // Month 0 marks an annual array. With month 7 the annual arrays and those of July are kept; a
    // plot file or one of no known kind has its row in the totals but no map.
    if (!row.kind || row.kind->plot || (row.kind->month != 0 && row.kind->month != month)) return;
    const std::string path = (fs::path(folder) / fs::path(row.file).filename()).string();
    r.shown.push_back({std::move(a), path, row.kind->title(), row.kind->month == month});
  };
  // The flag is raised here and not cleared on success, so trouble noted earlier is kept.
  if (collect_totals({folder}, r.rows, err, only, keep) != 0) trouble = true;
  return r;
}

std::string maps_section(const std::vector<Shown>& shown, const std::string& ks, const ReportOptions& o,
                         const MapContext& ctx, std::ostream& err, bool& trouble) {
  const bool month_found = std::any_of(shown.begin(), shown.end(), [](const Shown& m) { return m.of_month; });
  // Every map of the page shows the same part of the grid: the cells that
  // hold data in any of them, with a margin.
  std::vector<bool> marked(std::size_t(grid::nnode), false);
  // A first pass over all the arrays, before any is drawn: the window has to be known for the
  // first map already, if cells are to line up from one map to the next.
  for (const Shown& m : shown) mark_data(m.a, marked);
  MapOptions mo = o.map;
  std::vector<KeptPicture> pics;
  // The pictures are collected in this function's own list. The options are a copy, so the pointer
  // to that list does not stay behind in the caller's.
  mo.keep = &pics;
  // Left unset with --whole-grid, which the text below reads as the whole model.
  if (!o.whole_grid) mo.window = window_around(marked);
  std::vector<std::string> captions;
  // Each map has its own try, so one that cannot be drawn is told on err and the others still
  // come. The caption follows the picture inside the try; the other way round, a failure would
  // shift every later caption by one.
  for (const Shown& m : shown) try {
      value_picture(m.a, m.path, ctx, mo);
      captions.push_back(m.caption);
    } catch (const std::exception& e) {
      err << "arraytool: " << e.what() << '\n';
      trouble = true;
    }
  std::string body;
  if (!month_found)
    body += "<p class=\"plain\">No array of " + escape(month_name(o.month)) + " was found in " + escape(ks) +
            ": the run wrote none for that month.</p>\n";
  std::string where = "the whole model";
  if (mo.window && !whole(*mo.window))
    where = window_words(*mo.window) + " of the model: the cells that hold data in any of the maps, with a margin "
            "(the small map beside each shows where; --whole-grid draws the whole model)";
  body += "<p>The annual arrays" + (month_found ? " and the arrays of " + escape(month_name(o.month)) : std::string()) +
          ", each drawn over " + escape(where) + "; cells outside the model are white, cells with 0 grey" +
          (ctx.counties ? ", county outlines grey with the county's number" : std::string()) + ".</p>\n";
  body += pics.empty() ? "<p>No array to draw.</p>\n" : map_figures(pics, captions);
  return section("maps", "Maps", body);
}

// Colours of the loss reasons, told apart also by those who do not see all
// colours alike.
constexpr Rgb reason_colours[] = {{230, 159, 0}, {86, 180, 233}, {0, 158, 115}, {213, 94, 0},
                                  {0, 114, 178}, {204, 121, 167}, {240, 228, 66}, {90, 90, 90}};

// The map of the cells where the budget lost a volume, coloured by reason
// (a cell with losses of several reasons in the colour of the first), each
// such cell ringed; the volumes lost off the grid are said in words.
std::string loss_map(const BudgetResult& b, const ReportOptions& o, const MapContext& ctx, std::ostream& err,
                     bool& trouble) {
  // Two passes: the first gives each cell the number of a reason and gathers what was lost off the
  // grid, the second turns the counts into the colour key, the title and the words below the map.
  Picture p;
  std::vector<std::string> reasons;
  std::vector<long> cells;
  // 0 means no loss on the cell; reason r is stored as r + 1.
  p.category.assign(std::size_t(grid::nnode), 0);
  std::vector<std::string> off_grid;
  for (const QuantityBudget& q : b.quantities) {
    double off = 0;
    for (const LostLine& l : q.lost) {
      if (l.by_node.empty()) continue;
      // Entry 0 of by_node holds what was lost off the grid, and entry k belongs to cell k - 1,
      // which is why the loop below starts at 1 and writes to k - 1.
      off += l.by_node[0];
      // An unknown reason gives r equal to the size of the list. It is entered only when it claims
      // its first cell, so a reason whose cells were all taken by earlier ones gets no key entry.
      std::size_t r = std::size_t(std::find(reasons.begin(), reasons.end(), l.reason) - reasons.begin());
      for (std::size_t k = 1; k < l.by_node.size(); ++k) {
        // A cell that has a reason is passed over, so it is counted once even with several losses.
        // The total below is thus a number of cells, not of losses.
        if (l.by_node[k] == 0.0 || p.category[k - 1] != 0) continue;
        if (r == reasons.size()) reasons.push_back(l.reason), cells.push_back(0);
        p.category[k - 1] = int(r + 1);
        ++cells[r];
      }
    }
    // Summed for each quantity apart, because their units differ: acre-feet and acres cannot be
    // added.
    if (off != 0.0) off_grid.push_back(show_number(off, 2) + " " + q.unit + " of " + q.quantity);
  }
  std::string off_words = off_grid.empty() ? "nothing was lost off the grid" : "lost off the grid, with no cell to draw: ";
  for (std::size_t i = 0; i < off_grid.size(); ++i) off_words += (i ? ", " : "") + off_grid[i];
  if (reasons.empty())
    return "<h3>Where volumes and acres were lost</h3>\n<p class=\"plain\">No volume was lost on a cell of the grid; " +
           escape(off_words) + ".</p>\n";
  std::string what;
  long total = 0;
  for (std::size_t r = 0; r < reasons.size(); ++r) {
    // The remainder starts the colours again when there are more reasons than colours: with eight
    // colours, the ninth reason has the first one's.
    const Rgb colour = reason_colours[r % std::size(reason_colours)];
    p.category_keys.push_back({colour, reasons[r] + ": " + plural(std::size_t(cells[r]), "cell", "cells")});
    what += (r ? "; " : "") + reasons[r] + " (" + plural(std::size_t(cells[r]), "cell", "cells") + ")";
    total += cells[r];
  }
  // The picture wants an array beneath its categories, so it gets one of plain zeros. The picture
  // holds only its address, so this array has to live until the drawing below is done.
  grid::ArrayFile none;
  none.value.assign(std::size_t(grid::nnode), 0.0);
  none.mark.assign(std::size_t(grid::nnode), grid::CellMark::Value);
  p.cells = &none;
  p.active = ctx.active;
  p.has_boundary = !ctx.active.empty();
  p.counties = ctx.counties.get();
  p.ringed.assign(std::size_t(grid::nnode), false);
  // The same cells that are ringed also decide the window further down, so the map closes in on
  // the losses unless the whole grid was asked for.
  for (std::size_t k = 0; k < p.category.size(); ++k) p.ringed[k] = p.category[k] != 0;
  p.ring_label = "ringed: " + plural(std::size_t(total), "cell with a loss", "cells with a loss");
  p.title = "Where the " + b.program + " run of " + b.year + " lost volumes and acres, by reason";
  p.subtitle = plural(std::size_t(total), "cell", "cells") + " on the grid with a loss" +
               (off_grid.empty() ? "  \u00b7  nothing lost off the grid" : "  \u00b7  what was lost off the grid is said below the map");
  p.note = ctx.boundary.empty() ? "no boundary file: every cell drawn as active" : "outside the model: " + ctx.boundary;
  p.window = o.whole_grid ? Window{} : window_around(p.ringed);
  p.window.numbered = true;
  p.locator = !whole(p.window);
  p.county_labels = true;
  if (!whole(p.window)) p.note += "  \u00b7  " + window_words(p.window);
  const std::string alt = "Map of the cells where the run lost volumes and acres, by reason: " + what + "; " + off_words + ".";
  try {
    // A cell size given on the command line wins; otherwise the size is fitted to the window, so a
    // small window is not drawn tiny.
    const std::string png =
        draw_picture_png(p, o.map.cell_given ? o.map.cell : cell_to_fit(p.window), "the map of the losses");
    return "<h3>Where volumes and acres were lost</h3>\n" + figure(inline_png(png, alt), "Cells where volume was lost, by reason (" +
                                                                            what + "); " + off_words + "; drawn: " +
                                                                            window_words(p.window));
  } catch (const std::exception& e) {
    // The failure is told both on err and in the page, in the map's place, so the reader does not
    // take a missing map for a run without losses.
    err << "arraytool: " << e.what() << '\n';
    trouble = true;
    return "<p class=\"plain\">The map of the losses could not be drawn: " + escape(e.what()) + "</p>\n";
  }
}

// The figures of a budget by line: "pumping: in", "pumping: lost: well off the grid", ...
std::vector<std::pair<std::string, double>> budget_lines(const BudgetResult& r) {
  // The names serve as keys: budgets_side_by_side pairs the lines of two budgets by them. Quantity
  // and unit are part of the name, so "in" of one quantity is not paired with "in" of another.
  std::vector<std::pair<std::string, double>> out;
  for (const QuantityBudget& q : r.quantities) {
    const std::string n = q.quantity + " (" + q.unit + "): ";
    out.push_back({n + "in", q.in});
    out.push_back({n + "on the grid", q.on_grid_total});
    for (const LostLine& l : q.lost) out.push_back({n + "lost: " + l.reason, l.volume});
    out.push_back({n + "lost", q.lost_total});
    out.push_back({n + "discrepancy", q.discrepancy});
  }
  return out;
}

// The two budgets side by side, line by line.
std::string budgets_side_by_side(const BudgetView& a, const BudgetView& b) {
  // The tests come first because all that follows reads both results. Without the older one its
  // HTML is added, since that is not shown elsewhere on the page; this run's stands in the budget
  // section already.
  if (!a.result) return "<p>No budget of the older run to set beside this run's:</p>\n" + a.html;
  if (!b.result) return "<p>No budget of this run to set beside the older run's (see the budget above).</p>\n";
  const auto la = budget_lines(*a.result), lb = budget_lines(*b.result);
  std::vector<std::string> names;
  // The lines of B come first in their own order, then those found in A alone, so a loss that has
  // gone away in the new run still has its row.
  for (const auto& [n, v] : lb) names.push_back(n);
  for (const auto& [n, v] : la)
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  auto find = [](const std::vector<std::pair<std::string, double>>& l, const std::string& n) -> std::optional<double> {
    for (const auto& [k, v] : l)
      if (k == n) return v;
    return std::nullopt;
  };
  HtmlTable t("The budgets side by side: A " + a.result->program + ", B " + b.result->program,
              {"line", "A", "B", "B - A"}, {false, true, true, true});
  for (const std::string& n : names) {
    const auto va = find(la, n), vb = find(lb, n);
    // A line missing on one side counts as 0 for this test. A loss of 12 in A alone is therefore
    // marked, though its difference is shown as a dash. Differences under 0.005 are not marked, as
    // they vanish in two decimals.
    const bool differs = va.value_or(0) != vb.value_or(0);
    t.add({n, va ? show_number(*va, 2) : "-", vb ? show_number(*vb, 2) : "-",
           va && vb ? show_number(*vb - *va, 2) : "-"},
          differs && std::fabs(vb.value_or(0) - va.value_or(0)) >= 0.005);
  }
  return t.html();
}

// The older run's folder of arrays, and whether it is there.
std::string older_ks(const ReportOptions& o) { return (fs::path(o.against) / "ks").string(); }

// With the error code a folder that cannot be looked at counts as not there, and no exception is
// thrown.
bool older_there(const ReportOptions& o) {
  std::error_code ec;
  return fs::is_directory(older_ks(o), ec);
}

// The section comparing the run with the older one, but for the two budgets
// side by side, which against_section adds.
std::string against_compared(const RunFacts& f, const ReportOptions& o, bool older_there, std::ostream& err,
                             bool& trouble) {
  std::vector<KeptPicture> pics;
  CompareOptions co;
  co.a = older_ks(o);
  co.b = (fs::path(f.workdir) / "ks").string();
  // A missing folder ends just this section: the page goes on with a sentence in its place, and
  // the flag makes the status 2.
  if (!older_there) {
    err << "arraytool: " << co.a << ": no such folder\n";
    trouble = true;
    return "<p class=\"plain\">Nothing was compared: the older run's folder " + escape(co.a) + " does not exist.</p>\n";
  }
  co.pictures = true;
  co.leeway.values = true;
  co.leeway.last_digit = true;
  co.leeway.crop = true;  // a few differing cells show large, with their row and column numbers
  co.map = o.map;
  co.map.cell_given = false;
  // The difference maps are put in the local list and set into the page, in the order in which the
  // comparison makes them.
  co.map.keep = &pics;
  co.only = f.year;
  // The comparison writes text for a console. It is caught here because the page sorts its lines
  // into groups, and because this may run beside other parts that must not have their messages
  // mixed with it.
  std::ostringstream said, complaints;
  const int status = compare(co, said, complaints);
  std::string body = "<p>A: " + escape(co.a) + " (the older run), B: " + escape(co.b) + " (this run); files of " +
                     escape(f.year) + " paired by name. Compared by value: the same values written in another " +
                     "layout or with other digits count as equal, and so do two values that differ by at most half " +
                     "a unit of the last digit the coarser of the two files writes (0.05 in a file of one decimal; " +
                     "0.00005 for 1168.5699, written with 8 significant digits).</p>\n";
  // Status 2 means the comparison itself failed, so its output is not sorted at all; 0 means
  // equal, and anything else is shown as differences.
  if (status == 2) {
    err << complaints.str();
    trouble = true;
    body += "<p class=\"plain\">The runs could not be compared:</p>\n" + pre({complaints.str()});
  } else {
    std::vector<std::string> differ, equal;
    std::string summary;
    std::istringstream in(said.str());
    // Lines are told apart by the wording of compare's output, so a change of wording there has to
    // be followed here. A line of no known form goes with the differences, where the reader still
    // sees it, instead of being lost.
    for (std::string l; std::getline(in, l);) {
      // These lines name picture files; the pictures themselves stand in the page below.
      if (l.starts_with("  picture: ")) continue;
      if (l.ends_with(": counted as equal"))
        equal.push_back(l.substr(0, l.find(':')));
      else if (!l.starts_with(" ") && l.find(" identical, ") != std::string::npos)
        summary = l;
      else
        differ.push_back(l);
    }
    if (!equal.empty())
      body += "<p>" + escape(plural(equal.size(), "file holds", "files hold")) +
              " the same values written differently: " + escape(join(equal, ", ")) + ".</p>\n";
    if (status == 0)
      body += "<p class=\"plain\">No difference in value: every file of " + escape(f.year) +
              " holds the same in both runs.</p>\n";
    else
      body += "<p class=\"plain\">The runs differ:</p>\n" + pre(differ);
    // The closing count is kept apart from the differences, so it is given for equal runs too.
    if (!summary.empty()) body += "<p>" + escape(summary) + ".</p>\n";
    std::vector<std::string> captions;
    for (const KeptPicture& p : pics) captions.push_back("Difference map (B - A) of " + p.name);
    if (!pics.empty()) body += map_figures(pics, captions);
  }
  return body;
}

// The section against the older run: what was compared, and the two budgets
// side by side when the older run's folder is there (older: its budget).
std::string against_section(const std::string& compared, bool older_there, const BudgetView& older,
                            const BudgetView& budget) {
  // Without the older folder there is no older budget, since run_page did not make one; the
  // sentence in compared is then the whole section.
  if (!older_there) return section("against", "Against the older run", compared);
  return section("against", "Against the older run",
                 compared + "<h3>The budgets of the two runs</h3>\n" + budgets_side_by_side(older, budget));
}

MapOptions map_options_for(const ReportOptions& o, const std::string& workdir) {
  MapOptions m = o.map;
  std::error_code ec;
  // A file not named by the user is looked for beside the working folder: for /t/run it is
  // /t/static/02.ibound.
  if (m.ibound.empty()) m.ibound = (fs::path(workdir) / "../static/02.ibound").lexically_normal().string();
  // An empty name stands for no boundary file; the maps then treat every cell as active and say
  // so.
  if (!fs::is_regular_file(m.ibound, ec)) m.ibound.clear();
  if (m.counties.empty()) {
    // The default county file is set only when it exists, so a tree without one gives maps without
    // outlines and no error. A name the user gave is left as it is.
    const std::string c = (fs::path(workdir) / "../data0/cty.flg").lexically_normal().string();
    if (fs::is_regular_file(c, ec)) m.counties = c;
  }
  return m;
}


// The boundary and county files of a page's maps; false, with the reason on
// err, when they cannot be read.
bool map_context(const MapOptions& map, MapContext& ctx, std::ostream& err) {
  // Exceptions end here and become a message and false, so each caller can decide whether the page
  // stops.
  try {
    ctx = load_map_context(map);
    return true;
  } catch (const std::exception& e) {
    err << "arraytool: " << e.what() << '\n';
    return false;
  }
}

// The boundary and county files of the maps, read once for all the pages that
// draw over them (the years of one working folder), or what stopped them.
struct SharedMaps {
  MapContext ctx;
  std::string trouble;  // what reading them told, "" when they were read
};

SharedMaps shared_maps(const MapOptions& map) {
  SharedMaps m;
  // The message is kept as text instead of being written at once: each page that needs these files
  // then tells it among its own messages.
  std::ostringstream said;
  if (!map_context(map, m.ctx, said)) m.trouble = said.str();
  return m;
}

// Pages at a time, and parts of a page at a time: --jobs, or the processors
// this process may run on (fewer than the machine's when it is held to some;
// more pages at a time than processors only share them, each page's memory
// taken at once).
int jobs_of(const ReportOptions& o) {
  return o.jobs > 0 ? o.jobs : records::usable_processors();
}

// How a page is made.
struct PageSetting {
  std::string back_link;             // the period's page, "" for a page of its own
  // Only the address is held, so the files read must outlive the making of the page. The pages of
  // one program share them, reading but not changing them.
  const SharedMaps* maps = nullptr;  // the maps' files read for it; none: read here
  bool beside = true;                // its parts (budgets, maps, comparison) made two at a time
  // Filled at the very end of run_page; it stays as it was when the page stops early or throws.
  BudgetView* budget = nullptr;      // given the budget made for the page
  const std::optional<runyears::YearRecord>* record = nullptr;  // the year's record as read; none: read here
};

// The parts of a page, each on its own: run two at a time when `beside`
// (the first two at once, then each next one when a thread is free), one by
// one in their order otherwise.
void page_parts(bool beside, const std::vector<std::function<void()>>& parts) {
  // Callers use the results as soon as this returns. The parts may run at the same time, so none
  // may read what another one writes.
  records::in_parallel(parts.size(), beside ? 2 : 1, [&](std::size_t i) { parts[i](); });
}

// The page of one run; returns 0, or 2 when a part could not be made. Each
// array of the run is read once, for its totals and its map; the budget, the
// older run's budget and the comparison with the older run are made beside
// them.
int run_page(const ReportOptions& o, const std::string& out_path, std::ostream& err, const PageSetting& s) {
  // Goes through four stages: the facts and the maps' files, the slow parts side by side, the HTML
  // joined in page order on this thread, then the writing. The order of the sections does not
  // depend on which part was ready first.
  const RunFacts f = run_facts(o.workdir, o.year, o.console, s.record);
  ReportOptions ro = o;
  ro.map = map_options_for(o, o.workdir);
  // Read here only when the caller brought none; own stays alive to the end of the function
  // because maps may refer to it.
  const SharedMaps own = s.maps ? SharedMaps{} : shared_maps(ro.map);
  const SharedMaps& maps = s.maps ? *s.maps : own;
  // Without these files no map can be drawn, so the page stops here, before any of the costly
  // parts is started and with nothing written.
  if (!maps.trouble.empty()) {
    err << maps.trouble;
    return 2;
  }
  // Maps and comparison may run on two threads, so each has its own flag; they are joined after
  // both are done.
  bool trouble = false, maps_trouble = false, compare_trouble = false;
  const std::string ks = (fs::path(o.workdir) / "ks").string();
  const bool against = !o.against.empty(), older = against && older_there(o);
  BudgetView b, older_b;
  RunArrays arrays;
  std::string maps_html, compared;
  // What the maps and the comparison tell, said after the budget's map.
  std::ostringstream maps_told, compare_told;
  std::vector<std::function<void()>> parts{
      [&] { b = budget_view(o.workdir, f.program, f.year, o.factor, o.zones); },
      [&] {
        // Reads and then draws in one part, because the maps need the arrays just read. This is
        // the one part that writes to err directly; the maps and the comparison write to streams
        // of their own.
        arrays = read_run_arrays(ks, f.year, o.month, err, maps_trouble);
        maps_html = maps_section(arrays.shown, ks, ro, maps.ctx, maps_told, maps_trouble);
      }};
  // Made only when the older folder is there. The comparison below is run in either case, since it
  // is what tells the reader that the folder is missing.
  if (older) parts.push_back([&] { older_b = budget_view(o.against, "", f.year, o.factor, o.zones); });
  if (against) parts.push_back([&] { compared = against_compared(f, ro, older, compare_told, compare_trouble); });
  page_parts(s.beside, parts);
  // Read only now that the parts are over. loss_map may still raise the flag below.
  trouble = maps_trouble || compare_trouble;

  const std::string title = f.program + " " + f.year + ": report of the run";
  std::string html = page_start(title);
  html += "<h1>" + escape(title) + "</h1>\n";
  if (!s.back_link.empty())
    html += "<p><a href=\"" + escape(url_encoded(s.back_link)) + "\">Back to the period</a></p>\n";
  html += "<nav aria-label=\"Contents\"><ul><li><a href=\"#run\">The run</a></li><li><a href=\"#budget\">Budget</a></li>"
          "<li><a href=\"#totals\">Totals</a></li><li><a href=\"#maps\">Maps</a></li>";
  if (against) html += "<li><a href=\"#against\">Against the older run</a></li>";
  html += "</ul></nav>\n";
  html += run_section(f);
  // Drawn after the parts because it needs the budget's result, and because it writes to err and
  // to the joined flag. With no result, the budget's own HTML stands alone.
  html += section("budget", "Budget", b.html + (b.result ? loss_map(*b.result, ro, maps.ctx, err, trouble) : ""));
  err << maps_told.str() << compare_told.str();
  html += totals_section(arrays.rows, f.year);
  html += maps_html;
  if (against) html += against_section(compared, older, older_b, b);
  html += page_end(footer_text());
  // The page is written even when a part failed; status 2 then says that it is not complete.
  write_page(out_path, html);
  // The budget is moved out last, since the sections above still read it. The period page takes
  // its loss columns from it.
  if (s.budget) *s.budget = std::move(b);
  return trouble ? 2 : 0;
}

// --- the page of an rgen run ------------------------------------------------

// The folder of an rgen run's arrays: the second word of the parameter file's
// FILE line, below the file's folder; "" when there is no such line.
std::string rgen_folder(const std::string& parfile) {
  std::istringstream in(text_of_file(parfile));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key, dir;
    words >> key >> dir;
    // The key is compared in capitals, so "file" serves as well as "FILE". The cast is there
    // because toupper is not defined for negative chars.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // The first such line with a second word wins: in /w/a.par, "file rch" gives /w/rch. An
    // absolute folder replaces the parameter file's own, as the path operator does.
    if (key == "FILE" && !dir.empty()) return (fs::path(parfile).parent_path() / dir).lexically_normal().string();
  }
  return "";
}

int rgen_page(const ReportOptions& o, std::ostream& err) {
  std::error_code ec;
  // Both checks throw, so report tells the reason and no page is written; without the folder there
  // would be no array to read.
  if (!fs::is_regular_file(o.rgen, ec)) throw std::runtime_error(o.rgen + ": no such parameter file");
  const std::string dir = rgen_folder(o.rgen);
  if (dir.empty()) throw std::runtime_error(o.rgen + ": no FILE line names the folder of the run's arrays");
  ReportOptions ro = o;
  const std::string par_dir = fs::path(o.rgen).parent_path().empty() ? "." : fs::path(o.rgen).parent_path().string();
  ro.map = map_options_for(o, par_dir);
  MapContext ctx;
  if (!map_context(ro.map, ctx, err)) return 2;
  // One flag is enough for the two parts below, as the part with the budget does not touch it.
  bool trouble = false;
  BudgetView b;
  RunArrays arrays;
  std::string maps_html;
  std::ostringstream later;  // what the maps tell, said after the budget's map as before
  page_parts(jobs_of(o) > 1, {[&] { b = rgen_budget_view(o.rgen, o.zones); },
                              [&] {
                                // No year is given to pick files by, so the arrays of the whole
                                // folder are taken.
                                arrays = read_run_arrays(dir, "", o.month, err, trouble);
                                maps_html = maps_section(arrays.shown, dir, ro, ctx, later, trouble);
                              }});
  const std::string title = "rgen: report of the run of " + fs::path(o.rgen).filename().string();
  std::string html = page_start(title) + "<h1>" + escape(title) + "</h1>\n";
  html += "<nav aria-label=\"Contents\"><ul><li><a href=\"#run\">The run</a></li><li><a href=\"#budget\">Budget</a>"
          "</li><li><a href=\"#totals\">Totals</a></li><li><a href=\"#maps\">Maps</a></li></ul></nav>\n";
  html += section("run", "The run",
                  facts_list({{"program", "rgen"},
                              {"edition", "area-return recharge builder"},
                              {"parameter file", folder_name(o.rgen)},
                              {"arrays", folder_name(dir)}}));
  html += section("budget", "Budget", b.html + (b.result ? loss_map(*b.result, ro, ctx, err, trouble) : ""));
  err << later.str();
  // The words stand where a year would, as in "The arrays of the run"; an rgen run has no year on
  // its page.
  html += totals_section(arrays.rows, "the run");
  html += maps_html;
  html += page_end(footer_text());
  write_page(o.out, html);
  return trouble ? 2 : 0;
}

// --- the page of a period ---------------------------------------------------

struct PeriodYear {
  // Filled in two steps: period_program sets the year and its record, year_pages later the budget
  // and the page. A year that did not end well keeps an empty budget and no page, and its row
  // shows dashes there.
  std::string year;
  std::optional<runyears::YearRecord> record;
  BudgetView budget;
  std::string page;  // file name of its page, "" when none
};

std::string page_name(const std::string& out, const std::string& program, const std::string& year) {
  // For out/period.html, wellfluxv12 and 1998 the name is period-wellfluxv12-1998.html. The
  // program is part of it because two programs can have the same year.
  return fs::path(out).stem().string() + "-" + program + "-" + year + ".html";
}

// A program of the period: its working folder, its years as runyears
// recorded them, and the maps' files its year pages draw over.
struct PeriodProgram {
  std::string name;
  fs::path workdir;
  std::vector<PeriodYear> years;
  SharedMaps maps;
};

PeriodProgram period_program(const std::string& program, const fs::path& workdir, const ReportOptions& o) {
  PeriodProgram p{program, workdir, {}, shared_maps(map_options_for(o, workdir.string()))};
  // A set, because a year can have both a status file and a log: it is then entered once, and the
  // years come out in order.
  std::set<std::string> names;
  std::error_code ec;
  // A folder that cannot be read ends the loop through the error code and leaves the program
  // without years.
  for (fs::directory_iterator it(workdir / "log", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path f = it->path();
    // The stem must have four characters: 1998.log is taken as a year, console.log is not.
    if ((f.extension() == ".status" || f.extension() == ".log") && f.stem().string().size() == 4)
      names.insert(f.stem().string());
  }
  // A year with just a log is entered too, so a run that was cut short has its row in the table.
  for (const std::string& y : names)
    p.years.push_back({y, runyears::read_record((workdir / ("log/" + y + ".status")).string()), {}, {}});
  return p;
}

// Writes the year page of every year that ran, `jobs_of(o)` at a time. What
// each page tells, and the line naming it, are said in the years' order as
// the pages are written one by one would say them. True when all went well.
bool year_pages(std::vector<PeriodProgram>& programs, const ReportOptions& o, std::ostream& out, std::ostream& err) {
  // Holds addresses of entries in the programs' vectors, which must therefore not grow or shrink
  // while the pages are made.
  struct Page {
    const PeriodProgram* program;
    PeriodYear* year;
    std::string path, said;
    bool written = false, trouble = false, done = false;
  };
  std::vector<Page> pages;
  for (PeriodProgram& p : programs)
    for (PeriodYear& py : p.years)
      if (py.record && py.record->ok) {
        // The name is set before the page is made and taken back if that throws, so the period's
        // table links only to pages that were written.
        py.page = page_name(o.out, p.name, py.year);
        pages.push_back({&p, &py, (fs::path(o.out).parent_path() / py.page).string(), {}});
      }
  const int jobs = jobs_of(o);
  std::mutex telling;
  std::size_t told = 0;
  records::in_parallel(pages.size(), jobs, [&](std::size_t i) {
    Page& page = pages[i];
    // Each page works on its own copy of the options, as several are changed for it while other
    // threads read o.
    ReportOptions yo = o;
    yo.workdir = page.program->workdir.string();
    yo.year = page.year->year;
    yo.period.clear();
    yo.against.clear();
    // The parts of a page run side by side only when there are fewer pages than jobs: with 8 jobs
    // and 3 pages threads would stand idle, with 20 pages they are all busy already.
    PageSetting setting{fs::path(o.out).filename().string(), &page.program->maps,
                        jobs > 1 && pages.size() < std::size_t(jobs), &page.year->budget, &page.year->record};
    std::ostringstream said;
    try {
      page.trouble = run_page(yo, page.path, said, setting) != 0;
      page.written = true;
    } catch (const std::exception& e) {
      said << "arraytool: " << e.what() << '\n';
      page.trouble = true;
      // No lock is needed here, since each page belongs to a different year and no other thread
      // touches that entry.
      page.year->page.clear();
    }
    // Guards the count of pages told, the done marks and both output streams, so a page is marked
    // done and told without another thread coming between.
    const std::lock_guard<std::mutex> lock(telling);
    page.said = said.str();
    page.done = true;
    // Tells all the finished pages that come next in order, and stops at the first unfinished one.
    // If page 2 ends first nothing is told; page 0 then tells itself, and page 1 tells itself and
    // the waiting page 2. The last thread to finish thus leaves none untold.
    for (; told < pages.size() && pages[told].done; ++told) {
      err << pages[told].said;
      if (pages[told].written) out << "  " << pages[told].year->year << ": " << pages[told].path << '\n';
    }
  });
  // Read after all the threads are done, so no lock is taken.
  return std::none_of(pages.begin(), pages.end(), [](const Page& p) { return p.trouble; });
}

// The section of a program of the period: a row per year, and charts.
std::string program_section(const PeriodProgram& p, const ReportOptions& o) {
  const std::string& program = p.name;
  const fs::path& workdir = p.workdir;
  const std::vector<PeriodYear>& years = p.years;

  struct Quantity {
    std::string name, unit;
    // Says which text of a year's totals to read, so one loop serves every quantity in the table
    // and in the charts.
    std::string runyears::Totals::*field;
  };
  std::vector<Quantity> quantities;
  if (program != "flumerv3") quantities.push_back({"pumping", "af", &runyears::Totals::pumping});
  quantities.push_back({"recharge", "af", &runyears::Totals::recharge});
  quantities.push_back({"irrigated acres", "ac", &runyears::Totals::acres});

  // Indexed by quantity, then by year, with an empty entry for a year that failed or has no
  // number. Positions thus match the labels, and a failed year neither stands out nor counts as a
  // neighbour.
  std::vector<std::vector<std::optional<double>>> values(quantities.size());
  std::vector<std::vector<bool>> marks;
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    for (const PeriodYear& py : years)
      values[q].push_back(py.record && py.record->ok ? figure_value(py.record->totals.*quantities[q].field) : std::nullopt);
    marks.push_back(departures(values[q], o.departure));
  }
  // The budget's quantities, from the first year that has a budget.
  std::vector<std::string> lost_names;
  for (const PeriodYear& py : years)
    if (py.budget.available) {
      // The columns are named after one year's losses, and the rows below fill them by position.
      // The names are right for the other years as long as their budgets list the quantities in
      // the same order.
      for (const BudgetLoss& l : py.budget.losses) lost_names.push_back(l.quantity + " lost (" + l.unit + ")");
      break;
    }

  // header and numeric grow together, one entry each per column, and the rows below must push
  // their cells in the same order.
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
    // The row is passed as HTML because of its link, so texts are escaped as they are pushed; the
    // numbers made here need no escaping.
    std::vector<std::string> row{escape(py.year)};
    const bool ok = py.record && py.record->ok;
    // The missing record is tested first, as the other cases read from it. A year can be ok and
    // yet unchecked, which is said apart from a plain "ok".
    row.push_back(!py.record ? "no record: not finished"
                  : !ok                  ? escape("FAILED: " + py.record->stop)
                  : py.record->checked   ? "ok"
                                         : "ran; outputs not checked (runyears was stopped)");
    std::string stands;
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      row.push_back(py.record ? escape(py.record->totals.*quantities[q].field) : "-");
      // A year can stand out in several quantities; their names are joined in one cell, and any
      // one of them is enough to mark the row.
      if (marks[q][i]) {
        stands += (stands.empty() ? "" : ", ") + quantities[q].name;
        any_mark[i] = true;
      }
    }
    // The test on the length covers a year whose budget has fewer losses than the one that named
    // the columns.
    for (std::size_t l = 0; l < lost_names.size(); ++l)
      row.push_back(py.budget.available && l < py.budget.losses.size() ? show_number(py.budget.losses[l].lost, 2) : "-");
    row.push_back(py.record ? std::to_string(py.record->warnings) : "-");
    row.push_back(escape(stands));
    row.push_back(py.page.empty() ? "-" : "<a href=\"" + escape(url_encoded(py.page)) + "\">" + escape(py.year) + "</a>");
    t.add_html(row, !ok || any_mark[i]);
  }
  std::string body = "<p>Working folder " + escape(folder_name(workdir.string())) + ". A year stands out when a total departs " +
                     "from the mean of the years beside it by more than " + show_number(o.departure * 100, -1) +
                     " %; such years, and failed years, are in bold between heavy lines. The years' totals are " +
                     "those runyears recorded from each year's check file. Each chart's axis spans the years' " +
                     "values; where it does not start at 0, a break at its foot marks the 0 below.</p>\n";
  body += t.html();
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    Chart c;
    c.title = program + ": " + quantities[q].name + " by year";
    // The quantities above have two units, af and ac; a third would be labelled as acres here.
    c.unit = quantities[q].unit == "af" ? "acre-feet" : "acres";
    c.labels = labels;
    c.series.push_back({quantities[q].name, values[q]});
    // The same marks as in the table, so the ringed points and the marked rows name the same
    // years.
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
  // The order of the sections on the page. Each name must be one that program_named knows, since
  // its result is used without a test.
  for (const std::string p : {"wellfluxv12", "wellfluxv11", "wellfluxv10", "flumerv3"}) {
    std::error_code ec;
    // The log folder is the sign that a program was run in the tree; programs without one are left
    // out without a message.
    if (fs::is_directory(tree / runyears::workdir(*runyears::program_named(p)) / "log", ec)) programs.push_back(p);
  }
  if (programs.empty())
    throw std::runtime_error(o.period + ": not a runyears tree (no " +
                             runyears::workdir({"PROGRAM", runyears::Kind::allocator}) + "/log folder in it)");
  // Filled completely before year_pages, which keeps addresses of its entries.
  std::vector<PeriodProgram> period;
  for (const std::string& p : programs)
    period.push_back(period_program(p, tree / runyears::workdir(*runyears::program_named(p)), o));
  const std::string title = "Report of the period in " + o.period;
  std::string html = page_start(title) + "<h1>" + escape(title) + "</h1>\n";
  out << "year pages:\n";
  // The year pages come before the sections below, which need each year's budget and the name of
  // its page. A year page that failed does not stop the period's page; it shows in the status.
  const bool trouble = !year_pages(period, o, out, err);
  for (const PeriodProgram& p : period) html += program_section(p, o);
  html += page_end(footer_text());
  write_page(o.out, html);
  return trouble ? 2 : 0;
}

}  // namespace

// The one place where exceptions of the page makers are caught. Usage errors are thrown by
// report_command before this is called.
int report(const ReportOptions& o, std::ostream& out, std::ostream& err) {
  try {
    std::error_code ec;
    const fs::path parent = fs::path(o.out).parent_path();
    // Done before any work, so a folder that cannot be made is known before the long part starts.
    // A bare file name has no parent and needs none.
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error(parent.string() + ": cannot make the folder: " + ec.message());
    // A plain run is the case left when no ensemble, parameter file or period is given;
    // report_command has refused the mixtures before.
    const int status = !o.ensemble.empty() ? ensemble_page(o, out, err)
                       : !o.rgen.empty()   ? rgen_page(o, err)
                       : o.period.empty()  ? run_page(o, o.out, err, PageSetting{"", nullptr, jobs_of(o) > 1, nullptr})
                                           : period_page(o, out, err);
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
  // --whole-grid is taken out first because it has no value, whereas the loop below expects one
  // after each option.
  Args given;
  for (const std::string& a : args)
    if (a == "--whole-grid")
      o.whole_grid = true;
    else
      given.push_back(a);
  // The map options go into o.map. The names in the list are the report's own options, which come
  // back in rest with their values for the loop below.
  const std::vector<std::string> rest = take_map_options(given, o.map, "--out", "report", out_given,
                                                         {"--against", "--period", "--year", "--month", "--console",
                                                          "--departure", "--factor", "--zones", "--rgen", "--jobs",
                                                          "--ensemble"});
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    // Any word without two dashes in front is a working folder; how many there may be is tested
    // after the loop, so options may stand before or after it.
    if (!a.starts_with("--")) {
      plain.push_back(a);
      continue;
    }
    if (i + 1 == rest.size()) throw UsageError{"report: " + a + " needs a value"};
    // Steps over the value, so that it is not read as an option or a folder in the next round.
    const std::string& v = rest[++i];
    if (a == "--against") {
      o.against = v;
    } else if (a == "--period") {
      o.period = v;
    } else if (a == "--console") {
      std::error_code ec;
      if (!fs::is_regular_file(v, ec)) throw UsageError{"report: --console " + v + ": no such file"};
      o.console = v;
    } else if (a == "--factor") {
      // The number is parsed only to check it; the text is passed on as typed, since the option is
      // kept as text.
      const std::optional<double> f = figure_value(v);
      if (!f || !std::isfinite(*f) || *f <= 0)
        throw UsageError{"report: --factor takes the Almena factor, a number above 0, not " + v};
      o.factor = v;
    } else if (a == "--zones") {
      o.zones = v;
    } else if (a == "--rgen") {
      o.rgen = v;
    } else if (a == "--ensemble") {
      o.ensemble = v;
    } else if (a == "--year") {
      if (v.size() != 4 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw UsageError{"report: --year takes a year of four digits, not " + v};
      o.year = v;
    } else if (a == "--month") {
      // The length is tested before the number is read, so stoi is given one or two digits and
      // cannot overflow. "07" is accepted as 7; "0" and "13" are refused.
      if (v.size() < 1 || v.size() > 2 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(v) < 1 || std::stoi(v) > 12)
        throw UsageError{"report: --month takes a month from 1 to 12, not " + v};
      o.month = std::stoi(v);
    } else if (a == "--jobs") {
      // Four digits at most, again so that stoi stays in range; 0 is refused, as it stands for a
      // choice left to jobs_of.
      if (v.empty() || v.size() > 4 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(v) < 1)
        throw UsageError{"report: --jobs takes how many pages to write at a time, from 1 to 9999, not " + v};
      o.jobs = std::stoi(v);
    } else {
      // The last branch is --departure, the one listed option not tested above; an option added to
      // the list needs a branch before this one. A share over 10 is refused, which catches 25
      // typed for 25 %.
      const std::optional<double> share = figure_value(v);
      if (!share || !std::isfinite(*share) || *share <= 0 || *share > 10)
        throw UsageError{"report: --departure takes a share above 0 (0.25 for 25 %), not " + v};
      o.departure = *share;
    }
  }
  if (!out_given) throw UsageError{"report: --out FILE.html names the page to write"};
  // take_map_options stores the value of --out as the folder for pictures. Here it names the page,
  // so it is moved over and the folder set back to the current one.
  o.out = o.map.out_dir;
  o.map.out_dir = ".";
  if (plain.size() > 1) throw UsageError{"report: name one working folder"};
  if (!plain.empty()) o.workdir = plain[0];
  // These tests wait until all the words are read, so the order of the options does not matter. A
  // period takes its folders and years from the tree itself.
  if (!o.period.empty() && (!plain.empty() || !o.against.empty() || !o.year.empty()))
    throw UsageError{"report: --period TREE takes no working folder, --against or --year"};
  if (!o.rgen.empty() && (!plain.empty() || !o.against.empty() || !o.year.empty() || !o.period.empty() || !o.factor.empty()))
    throw UsageError{"report: --rgen PARFILE takes no working folder, --against, --year, --period or --factor"};
  // With the two tests above, this leaves at most one of the period, the parameter file and the
  // ensemble set, on which the choice in report relies.
  if (!o.ensemble.empty() && (!plain.empty() || !o.against.empty() || !o.year.empty() || !o.period.empty() ||
                              !o.rgen.empty() || !o.factor.empty()))
    throw UsageError{"report: --ensemble TREE takes no working folder, --against, --year, --period, --rgen or --factor"};
  return report(o, out, err);
}

// The heading is plain text and is escaped; the body is HTML and goes in as it is. The id is not
// escaped, so it must fit in an attribute, and the links in a page's contents have to use the same
// word.
std::string section(const std::string& id, const std::string& heading, const std::string& body) {
  return "<section aria-labelledby=\"" + id + "\">\n<h2 id=\"" + id + "\">" + escape(heading) + "</h2>\n" + body +
         "</section>\n";
}

std::string footer_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // gmtime_r fills the caller's own structure. Year pages are made on several threads, and gmtime
  // would have them share one.
  gmtime_r(&t, &tm);
  // The text made below has 20 characters for a year of four digits, so the buffer has room to
  // spare.
  char s[40];
  std::strftime(s, sizeof s, "%Y-%m-%d %H:%M UTC", &tm);
  return std::string("Written by arraytool report on ") + s + ".";
}

}  // namespace arraytool
