// Fault injection under the console streams: the C library calls behind
// read_stdin and write_stdout are replaced by scripted ones (the seam in
// console.h) that come up short, are interrupted (EINTR) or fail in a chosen
// block, with the C library's contract of a sticky error flag and errno. The
// whole filter runs over them, and its output, status and message are
// compared with the reference model.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "console.h"
#include "memory_ends.h"
#include "node_pool.h"
#include "operation_loop.h"
#include "reference_model.h"

namespace {

// What one scripted call does: move at most `bytes` bytes, and when that is
// fewer than asked, set the stream's error flag with `error` as errno. A read
// with no input left returns 0 without an error: the end of the input.
struct Step {
  std::size_t bytes;
  int error = 0;
};

// `done` is how many bytes the stream has moved before this call, so a
// script can aim at a block or at a byte offset.
using Script = std::function<Step(std::size_t done, std::size_t len)>;

struct Stream {
  Script script;
  std::size_t done = 0;
  bool error_flag = false;
};

struct Scripted {
  std::string_view input;
  std::string output;
  Stream in, out;
};

Scripted* active = nullptr;

Stream& stream_of(std::FILE* f) { return f == stdin ? active->in : active->out; }

std::size_t scripted_read(void* buf, std::size_t len, std::FILE* f) {
  Stream& s = stream_of(f);
  std::size_t left = active->input.size() - s.done;
  if (left == 0) return 0;  // the end of the input: no error
  Step step = s.script ? s.script(s.done, len) : Step{len};
  std::size_t n = std::min({step.bytes, len, left});
  std::memcpy(buf, active->input.data() + s.done, n);
  s.done += n;
  if (n < len && step.error != 0) {
    s.error_flag = true;
    errno = step.error;
  }
  return n;
}

std::size_t scripted_write(const void* buf, std::size_t len, std::FILE* f) {
  Stream& s = stream_of(f);
  Step step = s.script ? s.script(s.done, len) : Step{len};
  std::size_t n = std::min(step.bytes, len);
  active->output.append(static_cast<const char*>(buf), n);
  s.done += n;
  if (n < len) {
    s.error_flag = true;
    errno = step.error != 0 ? step.error : EIO;
  }
  return n;
}

class ScriptedConsole : public ::testing::Test {
 protected:
  ConsoleCalls saved = console_calls;
  Scripted scripted;

  void SetUp() override {
    active = &scripted;
    console_calls.read = scripted_read;
    console_calls.write = scripted_write;
    console_calls.flush = [](std::FILE*) { return 0; };
    console_calls.error = [](std::FILE* f) { return stream_of(f).error_flag ? 1 : 0; };
    console_calls.clear_error = [](std::FILE* f) { stream_of(f).error_flag = false; };
  }
  void TearDown() override {
    console_calls = saved;
    active = nullptr;
  }

  // Runs the filter on `text` through read_stdin and write_stdout.
  RunResult run(const std::string& text, Script read_script, Script write_script) {
    scripted = Scripted{};
    scripted.input = text;
    scripted.in.script = std::move(read_script);
    scripted.out.script = std::move(write_script);
    auto in = std::make_unique<Fr<Cg>>(read_stdin, nullptr);
    auto out = std::make_unique<Fw<Cp>>(write_stdout, nullptr);
    return run_operations(*in, *out);
  }
};

// About 4.5 blocks of input and 5.5 blocks of varied answers: inserts of
// spread values, then k-th, rank, predecessor and successor queries.
std::string many_answers() {
  std::string text = "260000";
  auto add = [&text](int a, int b) {
    text += '\n';
    text += std::to_string(a);
    text += ' ';
    text += std::to_string(b);
  };
  for (int i = 0; i < 1000; ++i) add(1, i * 4099 % 1000003 - 500000);
  for (int i = 0; i < 259000; ++i) add(3 + i % 4, i % 4 == 1 ? i % 1003 : i * 31 % 1000003 - 500000);
  return text;  // no final line feed: the scanner meets the end of the input
}

const std::string& text() {
  static const std::string t = many_answers();
  return t;
}

const reference::Outcome& whole() {
  static const reference::Outcome w = reference::expected_run(text(), store_capacity);
  return w;
}

// Scripts that interrupt or shorten calls without losing anything.
struct Interruption {
  const char* name;
  Script script;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

const Interruption interruptions[] = {
    {"every_call_interrupted_before_any_byte",
     [calls = 0](std::size_t, std::size_t) mutable {
       return ++calls % 2 == 1 ? Step{0, EINTR} : Step{static_cast<std::size_t>(-1)};
     }},
    {"every_call_interrupted_after_a_third", [](std::size_t, std::size_t len) { return Step{len / 3 + 1, EINTR}; }},
    {"one_byte_per_interrupted_call", [](std::size_t, std::size_t) { return Step{1, EINTR}; }},
    {"odd_sizes_interrupted", [](std::size_t done, std::size_t) { return Step{done % 7919 + 1, EINTR}; }},
};

class Interrupted : public ScriptedConsole, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, WritesLoseNothing) {
  ASSERT_GT(whole().out.size(), 5 * BSZ);
  RunResult r = run(text(), nullptr, GetParam().script);
  EXPECT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(scripted.output, whole().out);
}

TEST_P(Interrupted, ReadsLoseNothingAndEndCleanly) {
  ASSERT_GT(text().size(), 4 * BSZ);
  RunResult r = run(text(), GetParam().script, nullptr);
  EXPECT_STREQ(r.message, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scripted.output, whole().out);
}

INSTANTIATE_TEST_SUITE_P(Calls, Interrupted, ::testing::ValuesIn(interruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails inside block k, for every k of a multi-block output,
// after none, some or all but one of the block's bytes: the bytes before the
// failure are the expected output's, the run stops and says why (or ends
// quietly when the reader has gone away), and nothing more is written.
TEST_F(ScriptedConsole, WriteFailureInEveryBlock) {
  const std::string& expected = whole().out;
  const std::size_t blocks = (expected.size() + BSZ - 1) / BSZ;
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t part : {std::size_t{0}, std::size_t{1000}, BSZ - 1}) {
      for (int error : {ENOSPC, EPIPE, EAGAIN}) {
        std::size_t at = (k - 1) * BSZ + part;
        if (at >= expected.size()) continue;
        SCOPED_TRACE("block " + std::to_string(k) + ", after " + std::to_string(part) +
                     " bytes, " + std::strerror(error));
        RunResult r = run(text(), nullptr, [at, error](std::size_t done, std::size_t len) {
          if (done + len <= at) return Step{len};
          return Step{at > done ? at - done : 0, error};
        });
        EXPECT_EQ(scripted.output.size(), at);
        EXPECT_TRUE(scripted.output == expected.substr(0, at)) << "the bytes before the failure differ";
        EXPECT_EQ(r.status, 1);
        if (error == EPIPE) {
          EXPECT_STREQ(r.message, "");
        } else {
          EXPECT_EQ(r.message, std::string("write error: ") + std::strerror(error));
        }
      }
    }
  }
}

// A read that fails inside block k, for every k of a multi-block input: the
// answers of the operations read in full before the failure are written,
// then the read error is reported.
TEST_F(ScriptedConsole, ReadFailureInEveryBlock) {
  const std::size_t blocks = (text().size() + BSZ - 1) / BSZ;
  for (std::size_t k = 1; k <= blocks; ++k) {
    for (std::size_t part : {std::size_t{0}, std::size_t{5}, BSZ - 1}) {
      std::size_t at = (k - 1) * BSZ + part;
      if (at >= text().size()) continue;
      SCOPED_TRACE("block " + std::to_string(k) + ", after " + std::to_string(part) + " bytes");
      RunResult r = run(text(), [at](std::size_t done, std::size_t len) {
        if (done + len <= at) return Step{len};
        return Step{at > done ? at - done : 0, EIO};
      }, nullptr);
      reference::Faults faults;
      faults.read_error = EIO;
      reference::Outcome want = reference::expected_run(std::string_view(text()).substr(0, at), store_capacity, faults);
      EXPECT_TRUE(scripted.output == want.out) << "answers differ";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.completed, want.completed);
      EXPECT_STREQ(r.message, "read error: Input/output error");
    }
  }
}

}  // namespace
