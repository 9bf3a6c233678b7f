// A program under test run as a co-process: its standard input and output
// are pipes held by the test, or either or both a pseudo-terminal whose
// master side the test holds; its standard error goes to a file. Every
// transfer on the test's side has a deadline, so a program that stops
// answering fails the test instead of hanging it; a program still running
// when the test is done with it is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>

extern char** environ;  // the environment the program under test inherits

namespace rankset {

// How the program's ends of its pipes behave, and which of its standard
// streams are a pseudo-terminal instead: one terminal serves both when both
// are. The terminal echoes nothing and writes its output as it comes, line
// feeds untouched, so the test reads exactly what the program writes;
// typed lines reach the program one line per read, as from a person.
struct CoProcessPipes {
  bool nonblocking = false;  // both pipes in non-blocking mode, as some parents leave them
  bool terminal_input = false;
  bool terminal_output = false;
};

class CoProcess {
 public:
  // Starts `shell_command` with /bin/sh, its standard error going to the
  // file `err_path`. Everything the child
  // needs is made before fork(), so that between fork() and exec it makes
  // only async-signal-safe calls. When a pipe or the fork fails, every
  // descriptor made so far is closed and started() is false.
  CoProcess(const std::string& shell_command, const std::string& err_path, const CoProcessPipes& pipes = {}) {
    const std::string script = "exec " + shell_command;
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    const char* const err_file = err_path.c_str();
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    int master = -1;
    if (pipes.terminal_input || pipes.terminal_output) {
      int terminal = -1;
      if (!open_terminal(master, terminal)) return;
      if (pipes.terminal_input) in[0] = terminal, in[1] = master;
      if (pipes.terminal_output) {
        out[0] = pipes.terminal_input ? dup(master) : master;
        out[1] = pipes.terminal_input ? dup(terminal) : terminal;
      }
    }
    if ((in[0] < 0 && pipe(in) != 0) || (out[0] < 0 && pipe(out) != 0) || in[1] < 0 || out[0] < 0 || out[1] < 0) {
      close_all({in[0], in[1], out[0], out[1]});
      return;
    }
    if (pipes.nonblocking) {
      set_nonblocking(in[0]);
      set_nonblocking(out[1]);
    }
    pid_ = fork();
    if (pid_ == 0) {
      int err = open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0) _exit(127);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(err);
      signal(SIGPIPE, SIG_DFL);
      execve("/bin/sh", argv, environ);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
      close_all({in[1], out[0]});
      return;
    }
    to_child_ = in[1];
    from_child_ = out[0];
    set_nonblocking(to_child_);
    set_nonblocking(from_child_);
    clock_gettime(CLOCK_MONOTONIC, &started_);
  }

  CoProcess(const CoProcess&) = delete;
  CoProcess& operator=(const CoProcess&) = delete;

  ~CoProcess() {
    close_input();
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && to_child_ >= 0; }

  // Writes all of `text` within `timeout_ms`.
  bool write_all(const std::string& text, int timeout_ms) {
    std::size_t done = 0;
    long deadline = now_ms() + timeout_ms;
    while (done < text.size()) {
      ssize_t n = write(to_child_, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else if (!wait_for(to_child_, POLLOUT, deadline)) {
        return false;
      }
    }
    return true;
  }

  // Appends to `got` what the program writes until `got` holds `lines`
  // line feeds in all. False at the end of its output or the deadline.
  bool read_lines(std::string& got, std::size_t lines, int timeout_ms) {
    long deadline = now_ms() + timeout_ms;
    while (count_line_feeds(got) < lines) {
      if (!read_some(got, 65536, deadline)) return false;
    }
    return true;
  }

  // Appends at most `most` bytes that the program writes to `got`. False at
  // the end of its output or the deadline.
  bool read_some(std::string& got, std::size_t most, long deadline_ms) {
    for (;;) {
      char buf[65536];
      ssize_t n = read(from_child_, buf, most < sizeof buf ? most : sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
      if (!wait_for(from_child_, POLLIN, deadline_ms)) return false;
    }
  }

  // Appends everything up to the end of the program's output to `got`.
  // False at the deadline.
  bool read_to_end(std::string& got, int timeout_ms) {
    long deadline = now_ms() + timeout_ms;
    for (;;) {
      if (read_some(got, 65536, deadline)) continue;
      return now_ms() < deadline;
    }
  }

  void close_input() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
  }

  // Waits for the program to exit. Returns its exit status (128 + the
  // signal that ended it), or -1 at the deadline. `usage` gets its CPU time.
  int wait_exit(int timeout_ms, rusage* usage = nullptr) {
    long deadline = now_ms() + timeout_ms;
    for (;;) {
      int status = 0;
      rusage u{};
      pid_t r = wait4(pid_, &status, WNOHANG, &u);
      if (r == pid_) {
        exited_ = true;
        if (usage != nullptr) *usage = u;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (r < 0 && errno != EINTR) return -1;
      if (now_ms() >= deadline) return -1;
      usleep(2000);
    }
  }

  // Milliseconds since the program started.
  long elapsed_ms() const { return now_ms() - to_ms(started_); }

  static long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return to_ms(t);
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool exited_ = false;
  timespec started_{};

  static long to_ms(const timespec& t) { return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

  static void close_all(std::initializer_list<int> fds) {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }

  static void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

  // Opens a pseudo-terminal without echo or output processing, both sides
  // closed again on failure.
  static bool open_terminal(int& master, int& terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    terminal = grantpt(master) == 0 && unlockpt(master) == 0 ? open(ptsname(master), O_RDWR | O_NOCTTY) : -1;
    termios modes;
    if (terminal >= 0 && tcgetattr(terminal, &modes) == 0) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      if (tcsetattr(terminal, TCSANOW, &modes) == 0) return true;
    }
    close_all({master, terminal});
    return false;
  }

  static std::size_t count_line_feeds(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
  }

  // Waits until `fd` is ready for `events`; false at the deadline.
  static bool wait_for(int fd, short events, long deadline_ms) {
    for (;;) {
      long left = deadline_ms - now_ms();
      if (left <= 0) return false;
      pollfd p{fd, events, 0};
      int r = poll(&p, 1, static_cast<int>(left));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }
};

}  // namespace rankset
