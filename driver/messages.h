// Every message rankset prints on standard error, after "rankset: ", in one
// table: each kind's printf format, and the word that stands for each of its
// arguments where the manual page's DIAGNOSTICS and the README list the
// messages. The operation loop and the command line format their messages
// from here alone, and a test holds both lists to this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace rankset {

enum class message_kind {
  count_missing,
  count_out_of_range,
  count_negative,
  op_code_out_of_range,
  operand_out_of_range,
  ended_between_operations,
  ended_inside_operation,
  store_full,
  read_error_in_count,
  read_error_in_operation,
  write_error,
  cannot_open,
  input_is_output,
  unrecognized_option,
  invalid_option,
  short_option_needs_value,
  long_option_needs_value,
  long_option_takes_no_value,
  invalid_capacity,
  reserve_failed,
};

struct message_text {
  message_kind kind;  // the entry's own kind: the table is in the enum's order
  // The printf format, with %lld for a number and %s for a text and no
  // other conversion.
  const char* format;
  // What each conversion stands for, in order, as the documentation names it.
  const char* arguments[3];
};

inline constexpr message_text messages[] = {
    {message_kind::count_missing, "input ended before the operation count", {}},
    {message_kind::count_out_of_range, "operation count is outside the signed 32-bit range", {}},
    {message_kind::count_negative, "operation count is negative (%lld)", {"n"}},
    {message_kind::op_code_out_of_range, "op code of operation %lld is outside the signed 32-bit range", {"i"}},
    {message_kind::operand_out_of_range, "operand of operation %lld is outside the signed 32-bit range", {"i"}},
    // The count comes with its unit: "3 operations", or "1 operation".
    {message_kind::ended_between_operations, "input ended after %lld of %s", {"m", "n operations"}},
    {message_kind::ended_inside_operation, "input ended inside operation %lld", {"i"}},
    // The capacity comes with its unit: "16777216 values", or "1 value".
    {message_kind::store_full, "store full in operation %lld: at most %s can be stored at once", {"i", "capacity"}},
    {message_kind::read_error_in_count, "read error in the operation count: %s", {"reason"}},
    {message_kind::read_error_in_operation, "read error in operation %lld: %s", {"i", "reason"}},
    {message_kind::write_error, "write error: %s", {"reason"}},
    // A file name, an argument, an option and a letter come quoted for the
    // shell (driver/shell_quoted.h), their quotes with them: 'ops.txt'.
    {message_kind::cannot_open, "cannot open %s: %s", {"file", "reason"}},
    // After the name of the FILE, as a message about the input is.
    {message_kind::input_is_output, "input file is output file", {}},
    {message_kind::unrecognized_option, "unrecognized option %s", {"argument"}},
    {message_kind::invalid_option, "invalid option -- %s", {"letter"}},
    {message_kind::short_option_needs_value, "option requires an argument -- %s", {"letter"}},
    {message_kind::long_option_needs_value, "option %s requires an argument", {"option"}},
    {message_kind::long_option_takes_no_value, "option %s doesn't allow an argument", {"option"}},
    {message_kind::invalid_capacity, "invalid capacity %s: it must be a whole number from 1 to 1073741822", {"argument"}},
    // The capacity with its unit, and the memory it takes in MiB.
    {message_kind::reserve_failed,
     "cannot reserve memory for %s (%s): %s; a smaller --capacity needs less",
     {"capacity", "size", "reason"}},
};

inline constexpr std::size_t message_count = sizeof messages / sizeof messages[0];

// The line that follows every usage error, without a prefix.
inline constexpr char usage_hint[] = "Try 'rankset --help' for more information.";

// A number with its unit as the messages state it, the unit's singular for
// one and its plural otherwise: "1 value", "16777216 values".
struct number_with_unit {
  char text[32];
  number_with_unit(int64_t n, const char* one, const char* many) {
    std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(n), n == 1 ? one : many);
  }
};

// A capacity as the messages state it: "1 value" or "16777216 values".
struct capacity_words : number_with_unit {
  explicit capacity_words(int64_t capacity) : number_with_unit(capacity, "value", "values") {}
};

// An operation count as the messages state it: "1 operation" or "3
// operations".
struct operation_words : number_with_unit {
  explicit operation_words(int64_t count) : number_with_unit(count, "operation", "operations") {}
};

namespace message_checks {

enum class conversion { none, number, text };

// The conversion at the start of `f`, which starts with '%'; none if it is
// neither %lld nor %s. `length` is its length.
constexpr conversion conversion_at(const char* f, std::size_t& length) {  // not run: evaluated at compile time
  if (f[1] == 's') {
    length = 2;
    return conversion::text;
  }
  if (f[1] == 'l' && f[2] == 'l' && f[3] == 'd') {
    length = 4;
    return conversion::number;
  }
  return conversion::none;
}

// Whether the conversions of `format` are exactly `want`, in order.
template <std::size_t N>
constexpr bool conversions_are(const char* format, const conversion (&want)[N]) {  // not run: evaluated at compile time
  std::size_t k = 0;
  for (const char* f = format; *f != '\0';) {
    if (*f != '%') {
      ++f;
      continue;
    }
    std::size_t length = 0;
    conversion c = conversion_at(f, length);
    if (c == conversion::none || k == N || want[k] != c) return false;
    ++k;
    f += length;
  }
  return k == N;
}

constexpr std::size_t conversion_count(const char* format) {  // not run: evaluated at compile time
  std::size_t k = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    std::size_t length = 0;
    if (*f == '%' && conversion_at(f, length) != conversion::none) ++k;
  }
  return k;
}

// Every entry sits at its kind's place and names each of its conversions,
// all of them %lld or %s.
constexpr bool table_is_sound() {  // not run: evaluated at compile time
  for (std::size_t i = 0; i < message_count; ++i) {
    const message_text& m = messages[i];
    if (static_cast<std::size_t>(m.kind) != i) return false;
    std::size_t named = 0;
    for (const char* a : m.arguments) named += a != nullptr;
    std::size_t percents = 0;
    for (const char* f = m.format; *f != '\0'; ++f) percents += *f == '%';
    if (conversion_count(m.format) != named || percents != named) return false;
  }
  return true;
}
static_assert(table_is_sound(), "each message sits at its kind's place and names its %lld and %s conversions");

template <class T>
constexpr conversion conversion_for() {  // not run: evaluated at compile time
  if constexpr (std::is_integral_v<T>) {
    return conversion::number;
  } else {
    static_assert(std::is_same_v<T, const char*> || std::is_same_v<T, char*>, "a message argument is a number or a text");
    return conversion::text;
  }
}

// An argument as its conversion takes it.
template <class T>
auto as_argument(T value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<long long>(value);
  } else {
    return static_cast<const char*>(value);
  }
}

template <message_kind K, class... Args>
constexpr bool arguments_fit() {  // not run: evaluated at compile time
  if constexpr (sizeof...(Args) == 0) {
    return conversion_count(messages[static_cast<std::size_t>(K)].format) == 0;
  } else {
    constexpr conversion want[] = {conversion_for<Args>()...};
    return conversions_are(messages[static_cast<std::size_t>(K)].format, want);
  }
}

}  // namespace message_checks

// The format of message K, once the compiler has checked that `Args` fit
// its conversions.
template <message_kind K, class... Args>
constexpr const char* checked_format() {
  static_assert(message_checks::arguments_fit<K, Args...>(), "the arguments do not match the message's format");
  return messages[static_cast<std::size_t>(K)].format;
}

// Writes message K with `args` into `buffer` (cut to fit `size`).
template <message_kind K, class... Args>
void format_message(char* buffer, std::size_t size, Args... args) {
  const char* format = checked_format<K, Args...>();
  if constexpr (sizeof...(Args) == 0) {
    std::snprintf(buffer, size, "%s", format);
  } else {
    std::snprintf(buffer, size, format, message_checks::as_argument(args)...);
  }
}

// Prints message K with `args` to `stream`, whole, with no prefix or line end.
template <message_kind K, class... Args>
void print_message(std::FILE* stream, Args... args) {
  const char* format = checked_format<K, Args...>();
  if constexpr (sizeof...(Args) == 0) {
    std::fputs(format, stream);
  } else {
    std::fprintf(stream, format, message_checks::as_argument(args)...);
  }
}

}  // namespace rankset
