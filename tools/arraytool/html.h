// Writing a plain, self-contained HTML page: text escaped, pictures inline as
// data, one style sheet in the page that reads on screen and on paper.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace arraytool {

// Text with &, <, > and quotes written as entities.
std::string escape(std::string_view text);

// The bytes as base64.
std::string base64(std::string_view bytes);

// An <img> of PNG bytes held in the page, with its size and text alternative.
std::string inline_png(std::string_view png, const std::string& alt);

// The start of a page with its title, up to and with the opening <main>; and its end.
std::string page_start(const std::string& title);
std::string page_end(const std::string& footer);

// A table with a caption, the first cell of each row its header: cells are
// escaped text; `numeric` marks the right-aligned columns; marked rows stand
// out in bold between heavy lines.
class HtmlTable {
 public:
  HtmlTable(std::string caption, std::vector<std::string> header, std::vector<bool> numeric);
  void add(std::vector<std::string> row, bool marked = false);
  // A row whose cells are HTML already (links).
  void add_html(std::vector<std::string> row, bool marked = false);
  bool empty() const { return rows_.empty(); }
  std::string html() const;

 private:
  std::string caption_;
  std::vector<std::string> header_;
  std::vector<bool> numeric_;
  std::vector<std::pair<std::vector<std::string>, bool>> rows_;
};

// Writes the page to path through a temporary file beside it, renamed over
// path once all is written; std::runtime_error naming the file otherwise.
void write_page(const std::string& path, const std::string& html);

}  // namespace arraytool
