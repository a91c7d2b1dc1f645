// The byte encoding of lines written behind.
#include "records/behind.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace records {

namespace {
template <class T>
char* put(char* p, T v) {
  // Copied bytewise because values follow one-byte tags and kinds, so p is often not aligned for
  // T.
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}
// Advances the caller's pointer past the value, so calls must follow the order and types in which
// put wrote them.
template <class T>
T take(const char*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

}  // namespace

void note_line(std::string& b, std::span<const Val> items) {
  // Room for the whole line first, then the items in place.
  std::size_t room = 5;
  // An integer and the text "abc" need 5 + 5 + 8 = 18 bytes, counting the tag and item count. This
  // sum must match what the loop below writes.
  for (const Val& v : items) room += v.kind == Val::Text ? 5 + v.s.size() : 5;
  const std::size_t start = b.size();
  b.resize(start + room);
  // Taken only after the resize, which may move the characters.
  char* p = b.data() + start;
  *p++ = 'L';
  p = put(p, std::uint32_t(items.size()));
  for (const Val& v : items) {
    *p++ = char(v.kind);
    switch (v.kind) {
      case Val::Int:
        p = put(p, v.i);
        break;
      case Val::Real:
        p = put(p, v.f);
        break;
      case Val::Text:
        p = put(p, std::uint32_t(v.s.size()));
        std::memcpy(p, v.s.data(), v.s.size());
        p += v.s.size();
        break;
    }
  }
}

void note_text(std::string& b, std::string_view text) {
  const std::size_t start = b.size();
  b.resize(start + 5 + text.size());
  char* p = b.data() + start;
  *p++ = 'R';
  p = put(p, std::uint32_t(text.size()));
  std::memcpy(p, text.data(), text.size());
}

void form_block(const std::string& block, std::string& out, const Convention& conv) {
  std::vector<Val> items;
  const char* p = block.data();
  const char* end = p + block.size();
  while (p < end) {
    const char tag = *p++;
    // Both tags are followed by four bytes: a character count for 'R', an item count for 'L'.
    const auto n = take<std::uint32_t>(p);
    if (tag == 'R') {
      out.append(p, n);
      p += n;
      continue;
    }
    // Drops the previous line's items but keeps their room for reuse.
    items.clear();
    for (std::uint32_t k = 0; k < n; ++k) {
      switch (Val::Kind(*p++)) {
        case Val::Int:
          items.emplace_back(int(take<std::int32_t>(p)));
          break;
        case Val::Real:
          items.emplace_back(take<float>(p));
          break;
        case Val::Text: {
          const auto len = take<std::uint32_t>(p);
          items.emplace_back(std::string_view(p, len));
          p += len;
          break;
        }
      }
    }
    // Reached for a line of no items too, with items empty.
    list_line(out, items, conv);
  }
}

}  // namespace records
