// Quoting for the shell, by the rules in driver/shell_quoted.h, with no
// help from the locale: UTF-8 is decoded here, and whether a character can
// be printed comes from the table in driver/unprintable.h.
#include "driver/shell_quoted.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "driver/unprintable.h"

namespace rankset {

namespace {

// A text is quoted a piece at a time: one byte of ASCII, or one character
// of UTF-8, or a byte that is neither.
enum class piece_kind {
  plain,    // shown as it is
  quote,    // a single quote
  escaped,  // each byte shown as an escape in $'...'
};

struct piece {
  piece_kind kind;
  std::size_t length;  // bytes
};

// The length of the well-formed UTF-8 sequence of a character past ASCII
// at `p`, with its code point in `c`; 0 when the bytes there are not one
// (an overlong form, a surrogate, a code point past U+10FFFF, a sequence
// cut short by another byte or by the end of the text).
std::size_t utf8_sequence(const unsigned char* p, uint32_t& c) {
  const unsigned lead = p[0];
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
    c = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    c = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    c = lead & 0x07;
    if (lead == 0xf0) low = 0x90;   // no overlong form
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned b = p[k];
    if (b < low || b > high) return 0;
    low = 0x80;
    high = 0xbf;
    c = (c << 6) | (b & 0x3f);
  }
  return n;
}

// The piece that starts at `p`. A byte that starts no character is escaped
// alone, and the next piece starts at the byte after it.
piece piece_at(const unsigned char* p) {
  const unsigned c = p[0];
  if (c == '\'') return {piece_kind::quote, 1};
  if (c >= 0x20 && c < 0x7f) return {piece_kind::plain, 1};
  if (c < 0x80) return {piece_kind::escaped, 1};
  uint32_t code = 0;
  std::size_t n = utf8_sequence(p, code);
  if (n == 0) return {piece_kind::escaped, 1};
  return {printable_code_point(code) ? piece_kind::plain : piece_kind::escaped, n};
}

// Whether the piece at byte `at` of a text of `size` bytes may stand in
// double quotes as it is, and needs no quoting there at all: a shell takes
// the others specially in double quotes, or alone or first in a word.
bool fits_double_quotes(const unsigned char* text, std::size_t at, std::size_t size, piece p) {
  if (p.kind == piece_kind::quote) return true;
  if (p.kind == piece_kind::escaped) return false;
  if (p.length > 1) return true;  // a printable character past ASCII
  const unsigned c = text[at];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (std::strchr("%+,-./:]_@ ", static_cast<int>(c)) != nullptr) return true;
  if (c == '#' || c == '~') return at == 0;
  if (c == '{' || c == '}') return size == 1;
  return false;
}

// The letter of a control character that $'...' names, or 0 for one that it
// shows in octal.
char escape_letter(unsigned c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

// The escapes of the bytes [p, p + n) inside $'...', into `out`; returns
// their length.
std::size_t escapes(const unsigned char* p, std::size_t n, char* out) {
  std::size_t k = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const unsigned c = p[j];
    out[k++] = '\\';
    if (char letter = escape_letter(c); letter != 0) {
      out[k++] = letter;
    } else {
      out[k++] = static_cast<char>('0' + (c >> 6));
      out[k++] = static_cast<char>('0' + ((c >> 3) & 7));
      out[k++] = static_cast<char>('0' + (c & 7));
    }
  }
  return k;
}

// Fills a buffer of shell_quoted::room bytes and a few more: each part
// goes in whole or not at all, leaving room for the closing quote, and the
// first that does not fit cuts the text there.
struct quoted_text {
  char* out;
  std::size_t length = 0;
  bool cut = false;

  void put(const char* part, std::size_t n) {
    if (cut || length + n + 1 > shell_quoted::room) {
      cut = true;
      return;
    }
    std::memcpy(out + length, part, n);
    length += n;
  }
  // Closes the quotes with `quote`, and marks a cut.
  void close(char quote) {
    out[length++] = quote;
    if (cut) {
      std::memcpy(out + length, "...", 3);
      length += 3;
    }
    out[length] = '\0';
  }
};

}  // namespace

bool printable_code_point(uint32_t c) {
  const auto* end = std::end(unprintable_ranges);
  const auto* r = std::upper_bound(std::begin(unprintable_ranges), end, c,
                                   [](uint32_t v, const code_point_range& range) { return v < range.first; });
  return r == std::begin(unprintable_ranges) || c > r[-1].last;
}

shell_quoted::shell_quoted(const char* text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const std::size_t size = std::strlen(text);
  bool any_quote = false, all_fit_double_quotes = true;
  piece first{piece_kind::plain, 0}, last{piece_kind::plain, 0};
  for (std::size_t at = 0; at < size;) {
    piece p = piece_at(t + at);
    if (at == 0) first = p;
    last = p;
    any_quote = any_quote || p.kind == piece_kind::quote;
    all_fit_double_quotes = all_fit_double_quotes && fits_double_quotes(t, at, size, p);
    at += p.length;
  }
  quoted_text q{text_};
  if (any_quote && all_fit_double_quotes) {
    q.put("\"", 1);
    for (std::size_t at = 0; at < size;) {
      piece p = piece_at(t + at);
      q.put(text + at, p.length);
      at += p.length;
    }
    q.close('"');
    return;
  }
  q.put("'", 1);
  // Inside $'...', after an escape. A text with a single quote that ends in
  // an escape has '' after its opening quote, which the shell reads as
  // nothing, unless it starts with an escape or a quote: listings of files
  // quoted for the shell under C.UTF-8 show such a name so, and the two can
  // be compared byte for byte.
  bool in_escapes = any_quote && last.kind == piece_kind::escaped && first.kind == piece_kind::plain;
  for (std::size_t at = 0; at < size;) {
    piece p = piece_at(t + at);
    char part[3 + 4 * 4];  // $'...' opened, and a character's bytes escaped
    std::size_t n = 0;
    if (p.kind == piece_kind::escaped) {
      if (!in_escapes) {
        std::memcpy(part, "'$'", 3);
        n = 3;
      }
      n += escapes(t + at, p.length, part + n);
      in_escapes = true;
    } else if (p.kind == piece_kind::quote) {
      // Closes what is open, $'...' or '...', and opens '...' again.
      std::memcpy(part, "'\\''", 4);
      n = 4;
      in_escapes = false;
    } else {
      if (in_escapes) {
        std::memcpy(part, "''", 2);
        n = 2;
      }
      std::memcpy(part + n, text + at, p.length);
      n += p.length;
      in_escapes = false;
    }
    q.put(part, n);
    at += p.length;
  }
  q.close('\'');
}

}  // namespace rankset
