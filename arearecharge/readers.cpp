/*
 * Loads the data files behind the parameter commands: cell flags, acreages and monthly return
 * flows. Each reader takes in the whole file first and then parses it from memory, giving back a
 * fatal status at the first fault. Grid files run from the north row down and from west to east,
 * so their cell index agrees with the row and column that place works out for a single point.
 * Return flows are matched to areas by position, which is why checkhdr compares the labels before
 * any value is stored.
 */
#include "readers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "records/files.h"
#include "records/plain.h"
#include "textfile.h"
#include "tokens.h"

namespace rgen {

status readflags(std::string_view file, std::vector<std::int32_t>& ibound) {
  if (trim(file) == "*") {
    ibound.assign(ncell, 1);
    return std::nullopt;
  }
  std::string content;
  loaded got = slurp(file, content);
  if (got == loaded::cannot_open) return error2("Error opening file", file);
  if (got == loaded::cannot_read) return error2("Error reading file", file);
  // Filled apart from ibound and swapped in at the end, so a failed read leaves the old flags in
  // place.
  std::vector<std::int32_t> flags(ncell, 0);
  lines in(content);
  for (int row = 0; row < nrow; ++row) {
    std::string_view line;
    if (!in.next(line)) return error2("Error reading file", file);
    // A carriage return before the line feed ends the line as the line feed does.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (int col = 0; col < ncol; ++col) {
      // The field at col 4 takes characters 8 and 9; characters past the end of a short line count
      // as blanks.
      std::size_t p = static_cast<std::size_t>(2 * col);
      char a = p < line.size() ? line[p] : ' ';
      char b = p + 1 < line.size() ? line[p + 1] : ' ';
      if (!records::i2_field(a, b, flags[static_cast<std::size_t>(row * ncol + col)]))
        return error2("Error reading file", file);
    }
  }
  ibound.swap(flags);
  return std::nullopt;
}

placement place(double x, double y) {
  placement p;
  // Written as a negated test so that a NaN coordinate also ends up outside.
  if (!(x >= xwest && x < xeast && y >= ysouth && y < ynorth)) return p;
  double c = std::trunc((x - xwest) / cellsize);
  double r = std::trunc((y - ysouth) / cellsize);
  p.col = 1 + static_cast<int>(c);
  // Rows count down from the north while y grows northward: y on the south edge gives r = 0 and
  // row 165.
  p.row = nrow - static_cast<int>(r);
  p.inside = p.col >= 1 && p.col <= ncol && p.row >= 1 && p.row <= nrow;
  return p;
}

status readreal(std::string_view file, area& a) {
  std::string content;
  loaded got = slurp(file, content);
  if (got == loaded::cannot_open) return error2("Error opening file", file);
  if (got == loaded::cannot_read) return error2("Error reading file", file);
  if (content.empty()) return error2("Error reading file header", file);
  records::InputFile in(records::InputFile::Text{}, std::string(file), std::move(content));
  in.skip_record();  // the header, whatever it holds
  a.cell.clear();
  a.acres.clear();
  std::vector<double> row(ncol);
  for (int r = 0; r < nrow; ++r) {
    // Cleared for each row, so that an element the read left unset could not carry over the value
    // from the row above.
    std::fill(row.begin(), row.end(), 0.0);
    if (!in.read({std::span<double>(row)}).ok()) return error2("Error reading file", file);
    for (int c = 0; c < ncol; ++c) {
      double v = row[static_cast<std::size_t>(c)];
      if (v != 0.0 || std::isnan(v)) {
        a.cell.push_back(static_cast<std::uint32_t>(r * ncol + c));
        a.acres.push_back(v);
      }
    }
  }
  a.cell.shrink_to_fit();
  a.acres.shrink_to_fit();
  return std::nullopt;
}

// Labels get the same fit and uppercase as the area names, so both sides are shortened alike. The
// time label may be any text, and labels after the last area are not looked at.
status checkhdr(std::string_view file, std::string_view header, const std::vector<area>& areas) {
  std::size_t pos = 0;
  std::string token;
  if (charin(header, pos, token) != 0) return error2("Invalid time label", file);
  for (const area& a : areas) {
    if (charin(header, pos, token) != 0) return error2("Invalid data label", file);
    std::string label = fit(token, namewidth);
    uppercase(label);
    if (trim(label) != trim(a.name)) return error2("Data label out of order " + label, file);
  }
  return std::nullopt;
}

status readmonths(std::string_view file, settings& run) {
  // Months the file does not mention stay at 0.
  run.retaf.clear(run.areas.size());
  std::string content;
  loaded got = slurp(file, content);
  if (got == loaded::cannot_open) return error2("Cannot open file", file);
  lines in(content);
  std::string_view header;
  if (got == loaded::cannot_read || !in.next(header)) return error2("Cannot read file", file);
  if (status s = checkhdr(file, header, run.areas)) return s;

  std::string_view raw;
  std::string line;
  while (in.next(raw)) {
    line.assign(raw);
    if (linefix(line) != 0) continue;
    std::size_t pos = 0;
    std::int32_t yrmo = 0;
    if (intin(line, pos, yrmo) != 0) return error2("Invalid year-mo in file", file);
    std::int32_t year = yrmo / 100;
    // 199507 gives year 1995 and month 199507 - 199500 = 7.
    std::int32_t month = yrmo - 100 * year;
    // Tested before the month, so a line for a year outside the table is passed over with its
    // month and values unchecked.
    if (year < firstyear || year > lastyear) continue;
    if (month < 1 || month > 12) return errorint("Invalid year-month", month);
    for (std::size_t k = 0; k < run.areas.size(); ++k) {
      double v = 0.0;
      if (realin(line, pos, v) != 0) return error2("Invalid data in file", file);
      // If a month occurs twice, the later line replaces the earlier one.
      run.retaf.at(year, month, k) = v;
    }
  }
  return std::nullopt;
}

}  // namespace rgen
