/*
 * Builds an HTML page as strings that the caller joins and then saves. page_start opens the
 * document and its main element, and page_end closes them, so the caller's tables, pictures and
 * other markup go between the two. Plain text is escaped on its way in, while table cells given as
 * HTML are taken as they stand. Nothing reaches the disk until write_page passes on the complete
 * text.
 */
#include "html.h"

#include <stdexcept>

#include "records/atomic_file.h"

namespace arraytool {

// One pass over the input, so the ampersands written here are not escaped again; a second call on
// the result would do that. With both kinds of quote replaced, the result also fits inside an
// attribute value.
std::string escape(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  return s;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // Four digits for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  s.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Tested as i + 2 < size, because size - 2 would wrap round for inputs under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to unsigned char keeps a byte of 128 or more from being sign-extended over the
    // others. Man is 77, 97, 110, cut into the 6-bit values 19, 22, 5, 46: TWFu.
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                       unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       unsigned(static_cast<unsigned char>(bytes[i + 2]));
    s += digits[v >> 18 & 63];
    s += digits[v >> 12 & 63];
    s += digits[v >> 6 & 63];
    s += digits[v & 63];
  }
  // One or two bytes are left: the missing bits count as zero and = fills the group, so Ma gives
  // TWE= and M gives TQ==.
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                       (two ? unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0u);
    s += digits[v >> 18 & 63];
    s += digits[v >> 12 & 63];
    s += two ? digits[v >> 6 & 63] : '=';
    s += '=';
  }
  return s;
}

std::string inline_png(std::string_view png, const std::string& alt) {
  // The size stands in the PNG header: width and height, 4 bytes each, from byte 16.
  auto at = [&](std::size_t i) {
    // Most significant byte first: 0, 0, 1, 0 reads as 256.
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4 && k < png.size(); ++k) v = v << 8 | static_cast<unsigned char>(png[k]);
    return v;
  };
  // The height ends at byte 23, so shorter data gives 0 for both sizes instead of a partial
  // number.
  const unsigned width = png.size() >= 24 ? at(16) : 0, height = png.size() >= 24 ? at(20) : 0;
  return "<img src=\"data:image/png;base64," + base64(png) + "\" alt=\"" + escape(alt) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
}

namespace {

// Black text on white, lines and weights rather than colours for what stands
// out, so that a page printed in black and white loses nothing.
constexpr const char* style = R"(
body { font-family: "DejaVu Sans", sans-serif; font-size: 15px; color: #111; background: #fff;
       margin: 0 auto; padding: 16px 24px; max-width: 1232px; line-height: 1.35; }
h1 { font-size: 1.6em; margin: 0.2em 0 0.4em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #111; margin-top: 1.6em; }
h3 { font-size: 1.05em; margin-top: 1.2em; }
table { border-collapse: collapse; margin: 0.6em 0 1em; }
caption { text-align: left; font-weight: bold; padding: 0.3em 0; }
th, td { border: 1px solid #777; padding: 3px 8px; vertical-align: top; }
th { background: #e8e8e8; text-align: left; }
th[colspan] { text-align: center; }
.num { text-align: right; font-variant-numeric: tabular-nums; }
td.num { white-space: nowrap; }
tr.marked td { font-weight: bold; border-top: 2px solid #111; border-bottom: 2px solid #111; }
dl.facts { display: grid; grid-template-columns: max-content auto; gap: 2px 16px; }
dl.facts dt { font-weight: bold; }
dl.facts dd { margin: 0; }
figure { margin: 0.6em 0 1.2em; }
figcaption { font-size: 0.9em; margin-top: 0.2em; }
img { max-width: 100%; height: auto; border: 1px solid #bbb; }
.maps { display: flex; flex-wrap: wrap; gap: 16px; }
.maps figure { flex: 0 0 auto; max-width: 100%; }
pre { white-space: pre-wrap; font-size: 0.85em; border-left: 3px solid #777; padding-left: 8px; }
details summary { cursor: pointer; }
.plain { font-weight: bold; }
footer { margin-top: 2em; font-size: 0.85em; border-top: 1px solid #777; }
@media print {
  @page { size: A4; margin: 14mm; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  h2 { break-after: avoid; }
  figure, table { break-inside: avoid; }
  .maps figure { flex: 0 1 100%; }
}
)";

}  // namespace

// The policy blocks every load except data: images and inline styles, so a script or an outside
// picture added to a page would not work unless the policy is widened too.
std::string page_start(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escape(title) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n<main>\n";
}

std::string page_end(const std::string& footer) {
  return "</main>\n<footer><p>" + escape(footer) + "</p></footer>\n</body>\n</html>\n";
}

// html reads numeric by column number for each header, so it needs at least as many entries as
// header.
HtmlTable::HtmlTable(std::string caption, std::vector<std::string> header, std::vector<bool> numeric)
    : caption_(std::move(caption)), header_(std::move(header)), numeric_(std::move(numeric)) {}

void HtmlTable::add(std::vector<std::string> row, bool marked) {
  for (std::string& c : row) c = escape(c);
  add_html(std::move(row), marked);
}

void HtmlTable::add_html(std::vector<std::string> row, bool marked) {
  // Short rows get empty cells and long ones lose the excess, which keeps the column numbers used
  // in html within the header's range.
  row.resize(header_.size());
  rows_.emplace_back(std::move(row), marked);
}

std::string HtmlTable::html() const {
  std::string s = "<table>\n<caption>" + escape(caption_) + "</caption>\n<thead><tr>";
  for (std::size_t c = 0; c < header_.size(); ++c)
    s += std::string("<th scope=\"col\"") + (numeric_[c] ? " class=\"num\"" : "") + ">" + escape(header_[c]) + "</th>";
  s += "</tr></thead>\n<tbody>\n";
  for (const auto& [row, marked] : rows_) {
    s += marked ? "<tr class=\"marked\">" : "<tr>";
    // The first cell is a row header and goes without the num class even where its column is
    // marked numeric.
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c == 0)
        s += "<th scope=\"row\">" + row[c] + "</th>";
      else
        s += std::string("<td") + (numeric_[c] ? " class=\"num\"" : "") + ">" + row[c] + "</td>";
    }
    s += "</tr>\n";
  }
  return s + "</tbody>\n</table>\n";
}

void write_page(const std::string& path, const std::string& html) {
  records::write_file_atomically(path, html);
}

}  // namespace arraytool
