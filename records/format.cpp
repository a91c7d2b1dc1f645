// Parsing a format text once and laying out items under it.
#include "records/format.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "records/edit.h"

namespace records {
namespace {

// Recursive descent over the format text. All nested calls of list() share the one read position
// i, and each leaves it on the first character it did not take, so a caller checks the closing
// parenthesis itself.
struct Parser {
  std::string_view t;
  std::size_t i = 0;

  [[noreturn]] void fail() const {
    throw std::invalid_argument("malformed format: " + std::string(t));
  }
  void blanks() {
    while (i < t.size() && t[i] == ' ') ++i;
  }
  // Leaves v untouched when no digit follows, so a default set by the caller survives; only the
  // blanks are consumed then.
  bool number(int& v) {
    blanks();
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    v = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) v = v * 10 + (t[i++] - '0');
    return true;
  }
  // list := item {',' item}   up to the closing parenthesis
  std::vector<Format::Desc> list() {
    std::vector<Format::Desc> out;
    for (;;) {
      blanks();
      int count = 1;
      // Without a number in front, count keeps its 1. What the number means depends on what
      // follows: rounds of a group, a distance for X, copies of a data descriptor.
      bool has_count = number(count);
      blanks();
      if (i >= t.size()) fail();
      char c = char(std::tolower(static_cast<unsigned char>(t[i])));
      Format::Desc d{};
      if (c == '(') {
        ++i;
        d.kind = Format::Desc::Group;
        d.repeat = count;
        // The inner list stops at its closing parenthesis, which is checked and consumed here.
        d.inner = list();
        blanks();
        if (i >= t.size() || t[i] != ')') fail();
        ++i;
      } else if (c == 'x') {
        ++i;
        d.kind = Format::Desc::X;
        // The number in front of X is a distance, not a repeat: "3x" becomes one descriptor with w
        // = 3.
        d.w = has_count ? count : 1;
      } else {
        ++i;
        switch (c) {
          case 'i':
            d.kind = Format::Desc::I;
            if (!number(d.w)) fail();
            break;
          case 'f':
            d.kind = Format::Desc::F;
            if (!number(d.w)) fail();
            blanks();
            if (i >= t.size() || t[i] != '.') fail();
            ++i;
            if (!number(d.d)) fail();
            break;
          case 'a':
            d.kind = Format::Desc::A;
            if (!number(d.w)) d.w = 0;
            break;
          case 't':
            d.kind = Format::Desc::T;
            if (!number(d.w)) fail();
            break;
          default:
            fail();
        }
        d.repeat = 1;
        if (d.kind != Format::Desc::T) {  // "4f10.2" stands for four F10.2 descriptors
          // Adds count - 1 copies; the push shared by all kinds below adds the last one.
          for (int k = 1; k < count; ++k) out.push_back(d);
        }
      }
      out.push_back(d);
      blanks();
      if (i < t.size() && t[i] == ',') {
        ++i;
        continue;
      }
      return out;
    }
  }
};

// Looks into nested groups too. write_items asks this before it starts the format again, since a
// format that takes no items would never use up the rest.
bool has_data(const std::vector<Format::Desc>& list) {
  for (const auto& d : list) {
    if (d.kind == Format::Desc::I || d.kind == Format::Desc::F || d.kind == Format::Desc::A) return true;
    if (d.kind == Format::Desc::Group && has_data(d.inner)) return true;
  }
  return false;
}

// Writes one data item under one data descriptor.
void edit(std::string& line, const Format::Desc& d, const Val& v, const Convention& conv) {
  switch (d.kind) {
    case Format::Desc::I:
      if (v.kind != Val::Int) throw std::logic_error("I descriptor needs an integer item");
      edit_i(line, v.i, d.w);
      return;
    case Format::Desc::F:
      if (v.kind != Val::Real) throw std::logic_error("F descriptor needs a real item");
      edit_f(line, v.f, d.w, d.d, conv);
      return;
    case Format::Desc::A:
      if (v.kind != Val::Text) throw std::logic_error("A descriptor needs a text item");
      if (d.w == 0) {
        line.append(v.s);
      } else if (int(v.s.size()) >= d.w) {
        // A text longer than the field keeps its leftmost characters: "abcdef" under a4 gives
        // "abcd".
        line.append(v.s.substr(0, std::size_t(d.w)));
      } else {
        // A shorter text is right-justified: "ab" under a5 gives three blanks, then "ab".
        line.append(std::size_t(d.w) - v.s.size(), ' ');
        line.append(v.s);
      }
      return;
    default:
      return;
  }
}

// Overload for plain reals, so that Writer can make the same call whether its items are Val or
// float.
void edit(std::string& line, const Format::Desc& d, float v, const Convention& conv) {
  if (d.kind != Format::Desc::F) throw std::logic_error("only F descriptors take a run of reals");
  edit_f(line, v, d.w, d.d, conv);
}

// Lays items out under descriptors. next runs on across calls of run(), so a repeated format
// continues with the following item. X and T change only pending; the blanks are written when a
// data field follows, so a trailing X leaves none at the end of the line.
template <class Item>
struct Writer {
  std::string& out;
  std::span<const Item> items;
  const Convention& conv;
  std::size_t next = 0;
  std::size_t line_start;
  std::size_t pending;  // column (from 0) where the next field starts

  Writer(std::string& o, std::span<const Item> it, const Convention& c)
      : out(o), items(it), conv(c), line_start(o.size()), pending(0) {}

  // Columns count from line_start, because out may already hold earlier lines.
  std::size_t col() const { return out.size() - line_start; }

  // Runs a descriptor list; false once the items have run out at a data descriptor.
  bool run(const std::vector<Format::Desc>& list, std::size_t from) {
    for (std::size_t k = from; k < list.size(); ++k) {
      const auto& d = list[k];
      switch (d.kind) {
        case Format::Desc::Group:
          for (int r = 0; r < d.repeat; ++r)
            if (!run(d.inner, 0)) return false;
          break;
        case Format::Desc::X:
          pending += std::size_t(d.w);
          break;
        case Format::Desc::T:
          // T counts columns from 1 and pending from 0: t11 sets pending to 10.
          pending = std::size_t(d.w > 0 ? d.w - 1 : 0);
          break;
        default:
          // Output stops at the first data descriptor that finds no item left; the false passes up
          // through all enclosing groups.
          if (next >= items.size()) return false;
          if (pending > col()) out.append(pending - col(), ' ');
          edit(out, d, items[next++], conv);
          // Taken from the real line length, since an A without width is as long as its text.
          pending = col();
      }
    }
    return true;
  }
  void end_line() {
    out += '\n';
    line_start = out.size();
    pending = 0;
  }
};

}  // namespace

Format::Format(std::string_view text) {
  Parser p{text};
  p.blanks();
  if (p.i >= text.size() || text[p.i] != '(') p.fail();
  ++p.i;
  top_ = p.list();
  p.blanks();
  if (p.i >= text.size() || text[p.i] != ')') p.fail();
  reversion_ = 0;
  // The last top-level group wins. "(i6,2(1x,a11),2f10.2)" gives I, Group, F, F, so reversion_ is
  // 1, and a restart takes the group with its repeat count and then both F fields.
  for (std::size_t k = 0; k < top_.size(); ++k)
    if (top_[k].kind == Desc::Group) reversion_ = int(k);
  // "(f6.1)", "(326f6.1)": one F field repeated, nothing else.
  uniform_f_ = !top_.empty() && top_[0].kind == Desc::F && top_[0].w <= 64;
  for (const Desc& d : top_)
    uniform_f_ = uniform_f_ && d.kind == Desc::F && d.w == top_[0].w && d.d == top_[0].d;
}

template <class Item>
void Format::write_items(std::string& out, std::span<const Item> items, const Convention& conv) const {
  Writer<Item> w(out, items, conv);
  // True means the format was used up, perhaps with items left; false means the items ran out
  // first.
  bool more = w.run(top_, 0);
  if (more && w.next < items.size()) {
    if (!has_data(top_)) throw std::logic_error("format without data descriptors");
    while (more && w.next < items.size()) {
      w.end_line();
      // A restart from reversion_ covers only the tail of the format, so each round must take at
      // least one item or the loop would not end.
      const std::size_t before = w.next;
      more = w.run(top_, std::size_t(reversion_));
      // The part of the format taken again holds no data descriptor.
      if (w.next == before) throw std::logic_error("format cannot take the remaining items");
    }
  }
  // Ends the last line; with no items at all this still gives one line.
  w.end_line();
}

void Format::write(std::string& out, std::span<const Val> items, const Convention& conv) const {
  write_items<Val>(out, items, conv);
}

void Format::write_reals(std::string& out, std::span<const float> items, const Convention& conv) const {
  if (!uniform_f_ || items.empty()) return write_items<float>(out, items, conv);
  // A line of per_line fields, then the next line: the grid arrays' formats.
  const std::size_t per_line = top_.size();
  const int w = top_[0].w, d = top_[0].d;
  const std::size_t start = out.size();
  // Room for all fields, one line end per full line and one for a partial last line. 652 items
  // under "(326f6.1)" get 3912 + 2 + 1 characters and use 3914.
  out.resize(start + items.size() * std::size_t(w) + items.size() / per_line + 1, ' ');
  // p points into out, so out must not be resized until the fields are written.
  char* p = out.data() + start;
  std::size_t on_line = 0;
  for (float v : items) {
    p = edit_f_on_blanks(p, v, w, d, conv);
    if (++on_line == per_line) {
      *p++ = '\n';
      on_line = 0;
    }
  }
  // A full last line was already ended in the loop.
  if (on_line != 0) *p++ = '\n';
  out.resize(std::size_t(p - out.data()));
}

void list_line(std::string& out, std::span<const Val> items, const Convention& conv) {
  if (items.empty()) {
    out += '\n';
    return;
  }
  // The line is built in place: room for every field and separator first.
  std::size_t room = 2;
  // One separator per item, and at most 16 characters for a number; the 2 above covers the leading
  // blank and the line end.
  for (const Val& v : items) room += 1 + (v.kind == Val::Text ? v.s.size() : 16);
  std::size_t start = out.size();
  out.resize(start + room, ' ');
  char* p = out.data() + start;
  ++p;  // the blank that starts every line
  bool prev_text = false;
  bool first = true;
  for (const Val& v : items) {
    bool text = v.kind == Val::Text;
    // The room is already blank, so stepping over a character leaves the separator. Texts "ab" and
    // "cd" join as "abcd", while a number after them is set off.
    if (!first && !(text && prev_text)) ++p;  // a blank between items
    switch (v.kind) {
      case Val::Int:
        p = list_int_on_blanks(p, v.i);
        break;
      case Val::Real:
        p = list_real_on_blanks(p, v.f, conv);
        break;
      case Val::Text:
        std::memcpy(p, v.s.data(), v.s.size());
        p += v.s.size();
        break;
    }
    prev_text = text;
    first = false;
  }
  *p++ = '\n';
  // Cuts off the room that the fields did not use.
  out.resize(std::size_t(p - out.data()));
}

}  // namespace records
