// A file name or an argument as the messages show it: quoted for the shell,
// so that it can be pasted back into a command line, and with no byte that
// a terminal would act on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rankset {

// `text` quoted for the shell, the same whatever the locale, as listings of
// files quoted for the shell show names under C.UTF-8:
// - in single quotes: 'ops.txt', 'a b', '' for an empty text;
// - in double quotes when it holds a single quote and only bytes that need
//   no escape there: "it's" (letters, digits, blanks, UTF-8 that can be
//   printed and % + , - . / : ] _ @, with # and ~ only at the start);
// - otherwise each single quote as '\'', and every byte that a terminal
//   would act on or cannot show in $'...': the controls \a \b \t \n \v \f
//   \r by name, other bytes below 0x20 and 0x7f in octal ($'\033'), and in
//   octal too every byte that is not part of UTF-8 ($'\377') and every
//   character that cannot be printed, the C1 controls among them
//   ($'\302\233').
// The text is kept in the object itself, with no allocation; a quoted form
// longer than `room` is cut at a character, its quotes closed, and "..."
// follows them.
class shell_quoted {
 public:
  explicit shell_quoted(const char* text);
  const char* c_str() const { return text_; }

  // Every byte of the longest path escaped, with the quotes between them.
  static constexpr std::size_t room = 5 * 4096;

 private:
  char text_[room + 4];
};

// Whether the code point `c`, past ASCII and short of U+110000, is printed
// as it is rather than escaped.
bool printable_code_point(uint32_t c);

}  // namespace rankset
