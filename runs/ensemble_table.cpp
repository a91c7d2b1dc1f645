/*
 * Reads an ensemble's years.csv into rows of text fields and throws at the first line that does
 * not fit. The header fixes the number of columns and names the figures; a later line must split
 * into that same number before its name, program and year are tested. The realizations are
 * gathered along the way from the rows themselves.
 */
#include "runs/ensemble_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "records/tool_files.h"
#include "runs/programs.h"

namespace fs = std::filesystem;

namespace runs {

namespace {

// The fields of a line of the table; runyears writes no quoted field in it.
std::vector<std::string> comma_fields(const std::string& line) {
  // Starting with one empty field makes the count the commas plus one: "a,,b" gives three fields,
  // and an empty line gives one.
  std::vector<std::string> fields(1);
  for (char c : line)
    if (c == ',')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  return fields;
}

}  // namespace

bool valid_realization_name(const std::string& name) {
  // Refusing a leading dot also rules out "." and "..". As '/' is not among the characters
  // allowed, the name stays a single folder.
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

EnsembleTable read_ensemble_table(const std::string& tree) {
  EnsembleTable t;
  t.path = (fs::path(tree) / "ensemble" / "years.csv").string();
  std::error_code ec;
  // Looks at the name itself, so a link that leads nowhere passes here and is reported by
  // read_bounded when it cannot be opened.
  if (!fs::exists(fs::symlink_status(t.path, ec)))
    throw std::runtime_error(t.path + ": no such file: " + tree +
                             " is not the tree of an ensemble (runyears --ensemble writes the file)");
  const std::string text = records::read_bounded(t.path, std::uint64_t(256) << 20);
  std::size_t columns = 0;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a line end makes find return npos, which min turns into the text's size.
    // A line end closing the file adds no empty line after it.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::string where = t.path + ": line " + std::to_string(++number) + ": ";
    std::vector<std::string> f = comma_fields(line);
    if (number == 1) {
      // The four commas required here guarantee at least five fields, so begin() + 4 below is
      // valid. The column count checked for later lines carries that over to them.
      if (!line.starts_with("realization,program,year,status,"))
        throw std::runtime_error(where + "not the header of a table of an ensemble's years "
                                         "(realization,program,year,status,...)");
      columns = f.size();
      t.figures.assign(f.begin() + 4, f.end());
      continue;
    }
    if (f.size() != columns)
      throw std::runtime_error(where + "has " + std::to_string(f.size()) + " fields, the header " +
                               std::to_string(columns));
    EnsembleYear y{f[0], f[1], f[2], f[3], std::vector<std::string>(f.begin() + 4, f.end())};
    if (!valid_realization_name(y.realization))
      throw std::runtime_error(where + "\"" + y.realization + "\" cannot name a realization");
    if (!runyears::program_named(y.program))
      throw std::runtime_error(where + "\"" + y.program + "\" is not a program that runyears runs");
    if (y.year.size() != 4 || !std::all_of(y.year.begin(), y.year.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw std::runtime_error(where + "\"" + y.year + "\" is not a year");
    // Kept in order of first appearance, each name once, however its rows are spread.
    if (std::find(t.realizations.begin(), t.realizations.end(), y.realization) == t.realizations.end())
      t.realizations.push_back(y.realization);
    t.rows.push_back(std::move(y));
  }
  if (t.realizations.empty()) throw std::runtime_error(t.path + ": no realizations in the table");
  return t;
}

}  // namespace runs
