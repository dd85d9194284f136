// ChildLauncher-posix.cpp: runs one program as its own child and writes down how it ended and
// what it used, for RunProcess.
//
// Usage: tamblor_child_launcher FIGURES PROGRAM [ARGS...]
//
// A child's peak memory as the kernel keeps it counts the pages of the process it was started
// from, which for a test holding large fixtures dwarfs the program's own. Started from this
// small program instead, the program's figure is its own. FIGURES gets one line: the exit code
// (-1 when a signal ended it), the signal (0 when it exited), the peak resident size in KiB and
// the processor time in microseconds. An exec that fails exits with 127, as a shell's would.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  std::FILE* figures = std::fopen(argv[1], "w");
  if (figures == nullptr) return 2;
  const long long cpu_us =
      (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000 +
      usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  std::fprintf(figures, "%d %d %ld %lld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss, cpu_us);
  return std::fclose(figures) == 0 ? 0 : 2;
}
