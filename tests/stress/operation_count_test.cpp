// The largest operation count, 2147483647, run to its end: the loop must
// stop after exactly that many operations, and the messages and the count
// of completed operations must number them right up to the last. The
// operations are made as they are read, never stored: a head, one short
// operation repeated, and a tail. Label `stress`, as each run reads 8 GiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/operation_loop.h"
#include "streams/memory_ends.h"
#include "tests/support/name_of_case.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_store.h"

namespace rankset {

namespace {

constexpr int32_t largest_count = 2147483647;

// The text head + `repeats` copies of `unit` + tail, delivered in reads of up
// to a whole block without ever being held whole.
struct RepeatedText {
  std::string head, unit, tail;
  uint64_t repeats;
  uint64_t at = 0;    // bytes delivered so far
  std::string units;  // `unit` repeated to fill more than a block

  RepeatedText(std::string h, std::string u, uint64_t r, std::string t)
      : head(std::move(h)), unit(std::move(u)), tail(std::move(t)), repeats(r) {
    while (units.size() < BSZ + unit.size()) units += unit;
  }

  uint64_t size() const { return head.size() + repeats * unit.size() + tail.size(); }

  // Copies up to `cap` bytes from offset `at` on; returns how many.
  std::size_t take(char* buf, std::size_t cap) {
    std::size_t filled = 0;
    const uint64_t body_end = head.size() + repeats * unit.size();
    while (filled < cap && at < size()) {
      const char* from;
      uint64_t left;
      if (at < head.size()) {
        from = head.data() + at;
        left = head.size() - at;
      } else if (at < body_end) {
        uint64_t offset = (at - head.size()) % unit.size();
        from = units.data() + offset;
        left = std::min<uint64_t>(body_end - at, units.size() - offset);
      } else {
        from = tail.data() + (at - body_end);
        left = size() - at;
      }
      std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, cap - filled));
      std::memcpy(buf + filled, from, n);
      filled += n;
      at += n;
    }
    return filled;
  }

  static long read(void* ctx, char* buf, std::size_t cap, int*) {
    return static_cast<long>(static_cast<RepeatedText*>(ctx)->take(buf, cap));
  }
};

struct CountCase {
  const char* name;
  std::string head;  // after the count
  uint64_t repeats;  // of " 7 1", an operation that does nothing
  std::string tail;
  std::string out;
  int status;
  int64_t completed;
  std::string message;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

// The operations that do nothing after the head's `head_operations`, up to
// and including operation `last`.
uint64_t idle_up_to(int64_t last, int64_t head_operations) { return static_cast<uint64_t>(last - head_operations); }

std::string inserts(int64_t count) {
  std::string s;
  for (int64_t i = 0; i < count; ++i) s += " 1 " + std::to_string(i);
  return s;
}

const CountCase count_cases[] = {
    {"stops_after_the_last_operation", " 3 1", idle_up_to(largest_count, 1), " 3 1 4 1", "1\n", 0, largest_count, ""},
    {"ends_one_operation_short", " 3 1", idle_up_to(largest_count - 1, 1), "", "1\n", 1, largest_count - 1,
     "input ended after 2147483646 of 2147483647 operations"},
    {"last_operand_out_of_range", "", idle_up_to(largest_count - 1, 0), " 3 -2147483649", "", 1, largest_count - 1,
     "operand of operation 2147483647 is outside the signed 32-bit range"},
    {"store_full_in_the_last_operation", inserts(test_capacity), idle_up_to(largest_count - 1, test_capacity), " 1 5", "", 1,
     largest_count - 1,
     "store full in operation 2147483647: at most " + std::to_string(test_capacity) + " values can be stored at once"},
};

class LargestCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(LargestCount, NumbersEveryOperation) {
  const CountCase& c = GetParam();
  RepeatedText text(std::to_string(largest_count) + c.head, " 7 1", c.repeats, c.tail);
  memory_output output;
  auto in = std::make_unique<Fr<Cg>>(RepeatedText::read, &text);
  auto out = std::make_unique<Fw<Cp>>(memory_output::write, &output);
  run_result r = run_operations(*in, *out);
  EXPECT_EQ(output.text, c.out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.completed, c.completed);
  EXPECT_EQ(r.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Operations, LargestCount, ::testing::ValuesIn(count_cases), name_of_case());

class LargestCountBinary : public ScratchFolder {};

// The bytes a writer hands to a pipe at once, and the size it asks the
// system to make the pipe: with the default 64 KiB the writer and rankset
// take turns waking each other some 130,000 times over the 8 GiB, and
// those wake-ups, not the reading, took most of the run.
constexpr std::size_t pipe_chunk = 1 << 20;

// Writes all of `text` to the descriptor `fd`. False when a write fails, as
// it does once the reader has left.
bool write_text(int fd, RepeatedText& text) {
  auto chunk = std::make_unique<char[]>(pipe_chunk);
  for (std::size_t n; (n = text.take(chunk.get(), pipe_chunk)) > 0;) {
    for (std::size_t done = 0; done < n;) {
      ssize_t put = write(fd, chunk.get() + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
  }
  return true;
}

// The same through the binary, fed by a pipe: a query, then 2147483646
// operations that do nothing, then a query past the count that must not run.
TEST_F(LargestCountBinary, StopsAfterTheLastOperation) {
  RepeatedText text(std::to_string(largest_count) + " 3 1", " 7 1", largest_count - 1, " 3 1\n");
  std::string cmd = "'" RANKSET_BINARY "' >'" + dir + "/out' 2>'" + dir + "/err'";
  // rankset may leave before the last bytes of the tail arrive.
  std::signal(SIGPIPE, SIG_IGN);
  std::FILE* pipe = popen(cmd.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
#ifdef F_SETPIPE_SZ
  // A larger pipe where the system allows one; the default serves too.
  (void)fcntl(fileno(pipe), F_SETPIPE_SZ, static_cast<int>(pipe_chunk));
#endif
  (void)write_text(fileno(pipe), text);
  int raw = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(read_file(dir + "/out"), "1\n");
  EXPECT_EQ(read_file(dir + "/err"), "");
}

}  // namespace

}  // namespace rankset
