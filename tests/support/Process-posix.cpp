// Process-posix.cpp: RunProcess on POSIX systems, with posix_spawn and wait4.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Process.h"
#include "TestFiles.h"

extern char** environ;

namespace tamblor::testing {
namespace {

/// posix_spawn's file actions and attributes, released however the spawn ends.
struct TSpawnSetup {
  posix_spawn_file_actions_t FActions{};
  posix_spawnattr_t FAttributes{};
  TSpawnSetup() {
    posix_spawn_file_actions_init(&FActions);
    posix_spawnattr_init(&FAttributes);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&FActions);
    posix_spawnattr_destroy(&FAttributes);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

}  // namespace

TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, std::chrono::milliseconds timeout) {
  const TTempDir scratch;
  const std::string out_path = scratch.Path() + "stdout";
  const std::string err_path = scratch.Path() + "stderr";
  const std::string figures_path = scratch.Path() + "figures";
  std::string launcher = TAMBLOR_CHILD_LAUNCHER;
  std::vector<char*> argv;
  argv.push_back(launcher.data());
  argv.push_back(const_cast<char*>(figures_path.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The launcher starts the program and writes down its figures (see ChildLauncher-posix.cpp);
  // its own process group lets a timeout kill all that it and the program started.
  TSpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.FActions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.FActions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&setup.FActions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.FActions, cwd.c_str());
  posix_spawnattr_setflags(&setup.FAttributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.FAttributes, 0);
  sigset_t all_signals;
  sigfillset(&all_signals);
  posix_spawnattr_setsigdefault(&setup.FAttributes, &all_signals);

  TProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &setup.FActions, &setup.FAttributes, argv.data(), environ) != 0) {
    result.FExitCode = 127;
    return result;
  }
  const auto deadline = start + timeout;
  int status = 0;
  // Polled, with a pause that grows from 50 µs to 2 ms: short runs are timed closely and a
  // long one costs next to nothing.
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (!result.FTimedOut && std::chrono::steady_clock::now() >= deadline) {
      result.FTimedOut = true;
      // The whole group, while the unreaped child still holds its number.
      kill(-pid, SIGKILL);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
  result.FElapsed = std::chrono::steady_clock::now() - start;
  int exit_code = -1;
  int signal = 0;
  long peak_kib = 0;
  long long cpu_us = 0;
  std::FILE* figures =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::fopen(figures_path.c_str(), "r") : nullptr;
  if (figures != nullptr) {
    if (std::fscanf(figures, "%d %d %ld %lld", &exit_code, &signal, &peak_kib, &cpu_us) != 4) exit_code = -1;
    std::fclose(figures);
    result.FExitCode = exit_code;
    result.FSignal = signal;
    result.FPeakMemoryBytes = static_cast<std::uint64_t>(peak_kib) * 1024;  // Linux counts KiB
    result.FCpuTime = std::chrono::microseconds(cpu_us);
  } else {
    // The launcher itself was killed (by the timeout) or failed.
    result.FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  result.FStdout = ReadFileBytes(out_path);
  result.FStderr = ReadFileBytes(err_path);
  return result;
}

}  // namespace tamblor::testing
