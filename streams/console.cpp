// The input files and standard output as block read and write functions.
// Input is read with the system's own read, which returns what there is
// where fread would wait for a whole block; output goes through the C
// library's fwrite, so that the same code serves every platform.
// Interrupted calls are resumed, and on POSIX a non-blocking stream that is
// not ready is waited for with poll; anything else is reported with its
// errno. The C library
// and system calls go through a table of `console_calls`, which tests can
// replace.
#include "streams/console.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace rankset {

namespace {

// Standard input alone, until open_inputs names the files; the list of
// named files is taken once, at start, and kept to the end of the run.
// Standard input that was closed when rankset started reads from no
// descriptor at all (-1), which fails as the read of a closed one does.
input_file standard_input;
input_list inputs{&standard_input, 1, 0};

// Standard output was closed when rankset started: every write to it fails
// as one to a closed descriptor does.
bool output_closed = false;

}  // namespace

Fr<Cg> in(read_inputs, &inputs);
Fw<Cp> out(write_stdout, nullptr);

namespace {

// The errno-style code of a failed write. On Windows a write into a pipe
// whose reader has gone fails with EINVAL, and only the system's own code
// tells it apart (ERROR_NO_DATA; ERROR_PIPE_NOT_CONNECTED or
// ERROR_BROKEN_PIPE on some systems); it is reported as EPIPE, as elsewhere.
int write_error() {
  int e = errno != 0 ? errno : EIO;
#ifdef _WIN32
  DWORD code = GetLastError();
  if (e == EINVAL && (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE)) {
    e = EPIPE;
  }
#endif
  return e;
}

// Whether a failed transfer only means that a non-blocking stream has
// nothing to give or no room just now. The Windows C runtime reports no such
// state for the standard streams.
bool would_block(int e) {
#ifdef _WIN32
  (void)e;
  return false;
#else
  return e == EAGAIN || e == EWOULDBLOCK;
#endif
}

// What an open descriptor is, as far as the inputs care.
struct file_facts {
  bool directory = false;
  bool regular = false;
  unsigned long long device = 0, inode = 0;  // which file it is, where the platform says
};

#ifdef _WIN32

long read_once(int fd, void* buf, std::size_t len) {
  return _read(fd, buf, static_cast<unsigned>(len < INT_MAX ? len : INT_MAX));
}

// Files are read in the platform's default text mode, as standard input is.
// The C runtime may refuse a folder with EACCES rather than open it: it is
// then reported as what it is, as where it opens and fstat tells.
int open_descriptor(const char* name) {
  int fd = _open(name, _O_RDONLY);
  if (fd < 0 && errno == EACCES) {
    struct _stat64 st;
    if (_stat64(name, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) errno = EISDIR;
  }
  return fd;
}
int close_file(int fd) { return _close(fd); }
file_facts facts_of(int fd) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) return {};
  return {(st.st_mode & _S_IFMT) == _S_IFDIR, (st.st_mode & _S_IFMT) == _S_IFREG, 0, 0};
}
// The C runtime gives no file's identity (its st_ino is 0): an input is not
// compared with standard output here.
bool same_file(const file_facts&, const file_facts&) { return false; }
bool is_terminal(int fd) { return _isatty(fd) != 0; }

// The standard streams are taken as the C runtime sets them up: a stream
// missing at start is not looked for.
bool is_closed(int) { return false; }
void hold_descriptor(int) {}

// Text mode hands out one byte for each CR LF pair, so the bytes left in
// the buffer do not say how far back the file's offset would go: the
// offset stays where the last read left it.
bool seek_back(int, std::size_t) { return false; }

// A pipe is ready when it holds bytes or its writer has gone (the read then
// reports the end at once); a pipe that cannot be peeked into (Wine cannot,
// into a POSIX pipe) counts as not ready. A disk file never waits; a
// console, or anything else, counts as never ready. Not ready only means
// that the answers go out before the read.
bool input_ready_now(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
      return GetLastError() == ERROR_BROKEN_PIPE;
    }
    default: return false;
  }
}

void wait_until_ready(std::FILE*) {}

#else

long read_once(int fd, void* buf, std::size_t len) { return static_cast<long>(::read(fd, buf, len)); }

int open_descriptor(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }
int close_file(int fd) { return ::close(fd); }
file_facts facts_of(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};  // not run: defensive (fstat of an open descriptor succeeds)
  return {S_ISDIR(st.st_mode), S_ISREG(st.st_mode), static_cast<unsigned long long>(st.st_dev),
          static_cast<unsigned long long>(st.st_ino)};
}
bool same_file(const file_facts& a, const file_facts& b) {
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
}
bool is_terminal(int fd) { return isatty(fd) != 0; }
// F_GETFD fails for one reason alone: the descriptor is not open (EBADF).
bool is_closed(int fd) { return fcntl(fd, F_GETFD) == -1; }
// Takes the lowest free descriptor, `fd` when those below it are open.
void hold_descriptor(int fd) { (void)::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC); }
bool seek_back(int fd, std::size_t bytes) { return lseek(fd, -static_cast<off_t>(bytes), SEEK_CUR) != -1; }

// The input descriptor a wait for input polls: the one being read.
int waiting_fd = STDIN_FILENO;

// Polls one descriptor, resuming after signals. Returns poll's result: 0
// when the timeout passed, -1 when poll itself failed.
int poll_one(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);  // not run: defensive (rankset sets no signal handler)
  return r;
}

// Ready also counts a hung-up or failed descriptor: the read reports it.
bool input_ready_now(int fd) { return poll_one(fd, POLLIN, 0) != 0; }

void wait_until_ready(std::FILE* f) {
  int saved = errno;
  if (f == stdin) {
    poll_one(waiting_fd, POLLIN, -1);
  } else {
    poll_one(STDOUT_FILENO, POLLOUT, -1);
  }
  errno = saved;
}

#endif

// Standard output's file as open_inputs found it, which no input may be.
file_facts output_file;

// The failure of a FILE at its turn, which ended the input.
input_failure late_failure;

// Opens the named input `f`, refusing a directory, which holds no
// operations, and standard output's own file, which the run would read as
// it writes it. Returns false with the reason in `*failure`; otherwise `f`
// is open, and `*regular` says whether it is a regular file.
bool open_input(input_file& f, input_failure* failure, bool* regular) {
  f.fd = open_descriptor(f.name);
  if (f.fd < 0) {
    *failure = {input_problem::cannot_open, f.name, errno};
    return false;
  }
  file_facts facts = facts_of(f.fd);
  if (facts.directory || same_file(facts, output_file)) {
    (void)close_file(f.fd);
    f.fd = -1;
    *failure = facts.directory ? input_failure{input_problem::cannot_open, f.name, EISDIR}
                               : input_failure{input_problem::is_output, f.name, 0};
    return false;
  }
  *regular = facts.regular;
  return true;
}

console_calls calls = {
    [](const void* buf, std::size_t len, std::FILE* f) { return std::fwrite(buf, 1, len, f); },
    [](std::FILE* f) { return std::fflush(f); },
    [](std::FILE* f) { return std::ferror(f); },
    [](std::FILE* f) { std::clearerr(f); },
    read_once,
    input_ready_now,
    wait_until_ready,
};

}  // namespace

console_calls& console_calls_for_testing() { return calls; }

void hold_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!is_closed(fd)) continue;
    hold_descriptor(fd);
    if (fd == 0) standard_input.fd = -1;
    if (fd == 1) output_closed = true;
  }
}

void prepare_console() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  in.P.set_ready(inputs_ready);
}

long read_file(void* ctx, char* buf, std::size_t cap, int* err) {
  auto& input = *static_cast<input_file*>(ctx);
  std::size_t filled = 0;
  // Once a read has found the end, the system is not asked again: on a
  // terminal that would wait for a second end-of-file key.
  while (!input.ended) {
    errno = 0;
    long got = calls.read_some(input.fd, buf + filled, cap - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
      if (filled == cap || !calls.input_ready(input.fd)) break;
    } else if (got == 0) {
      input.ended = true;
    } else if (errno == EINTR) {
      continue;
    } else if (would_block(errno) && filled == 0) {
#ifndef _WIN32
      waiting_fd = input.fd;
#endif
      calls.wait(stdin);
    } else if (filled > 0) {
      // With input in hand this read never waits: it ends here, and a
      // failure is met again by the next one.
      break;
    } else {
      *err = errno != 0 ? errno : EIO;
      return -1;
    }
  }
  return static_cast<long>(filled);
}

bool file_ready(void* ctx) {
  auto& input = *static_cast<input_file*>(ctx);
  return input.ended || calls.input_ready(input.fd);
}

long read_inputs(void* ctx, char* buf, std::size_t cap, int* err) {
  auto& list = *static_cast<input_list*>(ctx);
  for (; list.current < list.count; ++list.current) {
    input_file& f = list.files[list.current];
    // A regular file checked at start is opened again at its turn; one
    // that cannot be opened now ends the input.
    if (f.name != nullptr && f.fd < 0) {
      bool regular = false;
      if (!open_input(f, &late_failure, &regular)) {
        *err = late_failure.error;
        return -1;
      }
    }
    long got = read_file(&f, buf, cap, err);
    if (got != 0) return got;
    // This file has ended; a named one is closed, and the next one read.
    // A close that fails loses nothing: every byte has been read. The
    // entry keeps the number of its closed descriptor, which is not used
    // again: the file has ended.
    if (f.name != nullptr) (void)close_file(f.fd);
  }
  // Once all have ended, the last one stays the file being read.
  list.current = list.count - 1;
  return 0;
}

bool inputs_ready(void* ctx) {
  auto& list = *static_cast<input_list*>(ctx);
  // A file that has ended hands the read on to the next, at once; so may
  // one that is ready only because its end is there, which shows only when
  // it is read: an empty file, or one whose last read filled the block.
  // The read is sure to return at once only when every file from the
  // current one on is ready.
  // A named file that is not open yet is a regular file, which never waits.
  for (int j = list.current; j < list.count; ++j) {
    const input_file& f = list.files[j];
    if (f.ended || (f.name != nullptr && f.fd < 0)) continue;
    if (!calls.input_ready(f.fd)) return false;
  }
  return true;
}

// Whether standard input, open, is standard output's file.
bool standard_input_is_the_output() { return standard_input.fd >= 0 && same_file(facts_of(standard_input.fd), output_file); }

bool open_inputs(char* const* names, int count, input_failure* failure) {
  output_file = output_closed ? file_facts{} : facts_of(1);
  if (count == 0) {
    if (!standard_input_is_the_output()) return true;
    *failure = {input_problem::is_output, nullptr, 0};
    return false;
  }
  // The one block the run takes from the C library's heap, before anything
  // is read: zeroed, each entry is standard input until named.
  static_assert(input_file{}.fd == 0 && input_file{}.name == nullptr && !input_file{}.ended, "zero bytes are standard input");
  auto* files = static_cast<input_file*>(std::calloc(static_cast<std::size_t>(count), sizeof(input_file)));
  if (files == nullptr) {  // not run: defensive (an entry per argument is little memory)
    *failure = {input_problem::cannot_open, names[0], ENOMEM};
    return false;
  }
  // Every input is checked here, in order, before anything is read, and
  // the first that cannot be read is the one reported. A regular file is
  // closed again until its turn, so that any number of FILEs takes one
  // descriptor at a time; anything else (a pipe, a device) stays open, as
  // input that closing it would lose may already wait there.
  for (int j = 0; j < count; ++j) {
    input_file& f = files[j];
    bool refused = false;
    if (std::strcmp(names[j], "-") == 0) {
      f.fd = standard_input.fd;
      refused = standard_input_is_the_output();
      if (refused) *failure = {input_problem::is_output, nullptr, 0};
    } else {
      f.name = names[j];
      bool regular = false;
      refused = !open_input(f, failure, &regular);
      if (!refused && regular) {
        (void)close_file(f.fd);
        f.fd = -1;
      }
    }
    if (refused) {
      // The files kept open before it are given back, with the list.
      for (int k = 0; k < j; ++k) {
        if (files[k].name != nullptr && files[k].fd >= 0) (void)close_file(files[k].fd);
      }
      std::free(files);
      return false;
    }
  }
  inputs = {files, count, 0};
  return true;
}

const input_failure& input_failure_at_its_turn() { return late_failure; }

const char* input_name() { return inputs.files[inputs.current].name; }

void give_back_unread_input(std::size_t unread) {
  const input_file& f = inputs.files[inputs.current];
  if (unread == 0 || f.name != nullptr) return;
  // A pipe or a terminal refuses the seek, and keeps what was read.
  (void)seek_back(f.fd, unread);
}

bool console_is_a_terminal() { return is_terminal(0) || is_terminal(1); }

bool write_stdout(void*, const char* buf, std::size_t len, int* err) {
  // Nothing to write (the flush at the end of a run without answers) is no
  // write, and does not fail.
  if (output_closed && len > 0) {
    *err = EBADF;
    return false;
  }
  while (len > 0) {
    errno = 0;
    std::size_t put = calls.write(buf, len, stdout);
    buf += put;
    len -= put;
    if (len == 0) break;
    if (calls.error(stdout) && (errno == EINTR || would_block(errno))) {
      int e = errno;
      calls.clear_error(stdout);
      if (would_block(e)) calls.wait(stdout);
      continue;
    }
    if (put == 0) {
      *err = write_error();
      return false;
    }
  }
  if (calls.flush(stdout) != 0) {
    *err = write_error();
    return false;
  }
  return true;
}

}  // namespace rankset
