/*
 * Runs a program with fork and execv and waits for it with waitpid. The child's output goes to
 * files in a scratch folder, not to pipes, so a child that writes a lot cannot stall while the
 * parent only waits.
 */
#include "Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "TestFiles.h"

namespace tamblor::testing {

TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd) {
  const TTempDir scratch;
  const std::string out_path = scratch.Path() + "stdout";
  const std::string err_path = scratch.Path() + "stderr";
  // These pointers borrow from `program` and `args`; execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the stdio buffers copied from the parent unflushed.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // A relative `program` is resolved after the chdir, so against `cwd`; execv returns only on
    // failure.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  TProcessResult result;
  result.FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.FStdout = ReadFileBytes(out_path);
  result.FStderr = ReadFileBytes(err_path);
  return result;
}

}  // namespace tamblor::testing
