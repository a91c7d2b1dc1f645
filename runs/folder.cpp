/*
 * Walks a folder into a list of FolderFile entries, sorts such lists, and lays out rows as aligned
 * text or CSV. The kind that folder_files derives from the bare file name is what sort_run_order
 * later sorts by, with the relative path settling ties.
 */
#include "runs/folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace arraytool {

std::vector<FolderFile> folder_files(const std::string& dir) {
  std::vector<FolderFile> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  if (ec) throw std::runtime_error(dir + ": cannot read the folder: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw std::runtime_error(dir + ": cannot read the folder: " + ec.message());
    std::error_code ec2;
    // A separate error code lets an entry that cannot be looked at be passed over without ending
    // the walk. A link to a regular file counts as one.
    if (!it->is_regular_file(ec2)) continue;
    FolderFile f;
    f.path = it->path().string();
    f.rel = it->path().lexically_relative(dir).generic_string();
    f.kind = kind_of(it->path().filename().string());
    out.push_back(std::move(f));
  }
  // A failed increment makes the iterator the end one, so the loop is left before its own test.
  // Without this one a partial list would be returned as if complete.
  if (ec) throw std::runtime_error(dir + ": cannot read the folder: " + ec.message());
  std::sort(out.begin(), out.end(), [](const FolderFile& a, const FolderFile& b) { return a.rel < b.rel; });
  return out;
}

std::string parent_of(const std::string& rel) {
  std::size_t s = rel.rfind('/');
  return s == std::string::npos ? std::string() : rel.substr(0, s);
}

void sort_run_order(std::vector<FolderFile>& files) {
  auto key = [](const FolderFile& f) {
    const bool shaped = f.kind.has_value();
    // False sorts before true, which puts shaped names first. Order comes before month:
    // 2010.06.pmp (order 0) precedes 2010.01.rcg (order 1). The extension parts unknown kinds that
    // share an order.
    return std::make_tuple(parent_of(f.rel), !shaped, shaped ? f.kind->year : 0, shaped ? f.kind->order : 0,
                           shaped ? f.kind->ext : std::string(), shaped ? f.kind->month : 0, f.rel);
  };
  std::stable_sort(files.begin(), files.end(),
                   [&](const FolderFile& a, const FolderFile& b) { return key(a) < key(b); });
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  // An error, such as a path that cannot be reached, gives false rather than an exception.
  return fs::is_directory(path, ec);
}

// right_aligned needs an entry for each header column, since print looks it up by column.
Table::Table(std::vector<std::string> header, std::vector<bool> right_aligned)
    : header_(std::move(header)), right_(std::move(right_aligned)) {}

void Table::add(std::vector<std::string> row) {
  // Short rows get empty cells and long ones lose their surplus; print relies on rows as wide as
  // the header.
  row.resize(header_.size());
  rows_.push_back(std::move(row));
}

void Table::print(std::ostream& out) const {
  std::vector<std::size_t> w(header_.size());
  for (std::size_t c = 0; c < header_.size(); ++c) {
    w[c] = header_[c].size();
    for (const auto& r : rows_) w[c] = std::max(w[c], r[c].size());
  }
  auto line = [&](const std::vector<std::string>& r) {
    std::string s;
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (c) s += "  ";
      // Cannot go below zero, since w[c] is the widest cell of the column, header included.
      const std::string pad(w[c] - r[c].size(), ' ');
      s += right_[c] ? pad + r[c] : r[c] + (c + 1 < r.size() ? pad : std::string());
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << '\n';
  };
  line(header_);
  for (const auto& r : rows_) line(r);
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string s;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) s += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\n") == std::string::npos) {
      s += f;
      continue;
    }
    s += '"';
    for (char c : f) {
      // A quote inside a quoted field is doubled: a"b is written as "a""b".
      if (c == '"') s += '"';
      s += c;
    }
    s += '"';
  }
  return s;
}

}  // namespace arraytool
