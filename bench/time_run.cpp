// Runs one program once with its standard input and output redirected to
// files, and prints its wall time in nanoseconds, its peak resident set in
// KiB and its exit status on one line:
//
//   time_run INPUT OUTPUT PROGRAM [ARGS...]
//
// The clock starts just before the fork and stops when wait4 returns, so the
// figure covers the program's whole life, loading included, and nothing of
// the script that calls this.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: time_run INPUT OUTPUT PROGRAM [ARGS...]\n");
    return 2;
  }
  int input = open(argv[1], O_RDONLY);
  if (input < 0) {
    std::fprintf(stderr, "time_run: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) {
    std::fprintf(stderr, "time_run: %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  long long start = now_ns();
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "time_run: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    dup2(input, 0);
    dup2(output, 1);
    close(input);
    close(output);
    execv(argv[3], argv + 3);
    std::fprintf(stderr, "time_run: %s: %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "time_run: wait4: %s\n", std::strerror(errno));
      return 2;
    }
  }
  long long wall = now_ns() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%lld %ld %d\n", wall, usage.ru_maxrss, code);
  return 0;
}
