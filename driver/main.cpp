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

int main(int argc, char** argv) {
  rankset::hold_standard_streams();
  rankset::command_line c;
  if (int status = rankset::handle_command_line(argc, argv, c); status != rankset::run_filter) return status;
  const char* failed = nullptr;
  if (int error = 0; !rankset::open_inputs(c.files, c.file_count, &failed, &error)) {
    std::fputs("rankset: ", stderr);
    rankset::print_message<rankset::message_kind::cannot_open>(stderr, rankset::shell_quoted(failed).c_str(),
                                                               rankset::describe_error(error));
    std::fputc('\n', stderr);
    return 1;
  }
  // The filter's store: its batch and the rest of its state here, its
  // block of memory from the system, reserved for the run's capacity.
  rankset::store s;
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
  if (r.message[0] != '\0') report(r);
  return r.status;
}
