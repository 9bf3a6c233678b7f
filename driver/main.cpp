// rankset: reads operations from its FILE operands or standard input, keeps
// an ordered multiset of 32-bit integers, and writes one answer line per
// query to standard output. The command line is handled first; then the
// files are opened and the store is reserved for the run's capacity, all
// before anything is read.
#include <cstdio>

#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/operation_loop.h"
#include "driver/shell_quoted.h"
#include "streams/console.h"

// Prints `rankset: ` and the message of a run that failed: after the name
// of the file being read when the message is about a named file's input.
static void report(const rankset::run_result& r) {
  const char* name = r.about_input ? rankset::input_name() : nullptr;
  if (name != nullptr) {
    std::fprintf(stderr, "rankset: %s: %s\n", rankset::shell_quoted(name).c_str(), r.message);
  } else {
    std::fprintf(stderr, "rankset: %s\n", r.message);
  }
}

// Prints `rankset: ` and why an input cannot be read: a FILE that cannot be
// opened, or an input that is the output, after the FILE's name as a
// message about the input is.
static void report(const rankset::input_failure& f) {
  std::fputs("rankset: ", stderr);
  if (f.problem == rankset::input_problem::cannot_open) {
    rankset::print_message<rankset::message_kind::cannot_open>(stderr, rankset::shell_quoted(f.name).c_str(),
                                                               rankset::describe_error(f.error));
  } else {
    if (f.name != nullptr) std::fprintf(stderr, "%s: ", rankset::shell_quoted(f.name).c_str());
    rankset::print_message<rankset::message_kind::input_is_output>(stderr);
  }
  std::fputc('\n', stderr);
}

// The filter's store, reserved below for the run's capacity: its block of
// memory from the system, its batch and the rest of its state, 9 KiB,
// here. Built at compile time and given back at exit, so that main needs
// no unwinding code to destroy it, and the program no C++ runtime library.
static constinit rankset::store the_filter_store;

int main(int argc, char** argv) {
  rankset::store& s = the_filter_store;
  rankset::hold_standard_streams();
  rankset::command_line c;
  if (int status = rankset::handle_command_line(argc, argv, c); status != rankset::run_filter) return status;
  if (rankset::input_failure f; !rankset::open_inputs(c.files, c.file_count, &f)) {
    report(f);
    return 1;
  }
  if (int error = s.reserve(c.capacity); error != 0) {
    char message[200];
    rankset::format_reserve_failure(message, sizeof message, c.capacity, error);
    std::fprintf(stderr, "rankset: %s\n", message);
    return 1;
  }
  // Someone typing operations, or watching a slow producer's answers, sees
  // each answer once its line is complete.
  if (rankset::console_is_a_terminal()) c.options.answer_before_waiting = true;
  rankset::prepare_console();
  rankset::run_result r = rankset::run_operations(s, rankset::in, rankset::out, c.options);
  // Stopped at its count, with input left over: standard input keeps it.
  if (r.status == 0) rankset::give_back_unread_input(static_cast<std::size_t>(rankset::in.P.e - rankset::in.P.o));
  // A FILE that failed at its turn ended the input with a read error,
  // which says less than why it failed; a write error still outranks it.
  if (const rankset::input_failure& f = rankset::input_failure_at_its_turn();
      r.about_input && f.problem != rankset::input_problem::none) {
    report(f);
  } else if (r.message[0] != '\0') {
    report(r);
  }
  return r.status;
}
