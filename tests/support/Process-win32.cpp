// Process-win32.cpp: RunProcess on Windows, with CreateProcess, a job object for the timeout,
// and the child's standard streams redirected to scratch files.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Errors.h"
#include "Process.h"
#include "SystemErrors.h"
#include "TestFiles.h"
#include "Utf16.h"

namespace tamblor::testing {
namespace {

/// A handle that closes itself.
class THandle {
 public:
  explicit THandle(HANDLE handle) noexcept : FHandle(handle) {}
  ~THandle() {
    if (FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }

 private:
  HANDLE FHandle;
};

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle = CreateFileW(FsPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

std::string QuoteCommandLineArgument(const std::string& arg) {
  // The tool splits its command line as the game's platform does: quotes group and are
  // dropped, a backslash is ordinary. So a quoted folder may end in a backslash as it is.
  if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
  return '"' + arg + '"';
}

// wine's ntdll tells its version; Windows' has no such export.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring ToWide(const std::string& utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

// `program` and `cwd` in UTF-8; the child gets `command_line` as it is.
TProcessResult RunCommandLine(const std::string& program, std::wstring command_line, const std::string& cwd,
                              std::chrono::milliseconds timeout) {
  const TTempDir scratch;
  const std::string out_path = scratch.Path() + "stdout";
  const std::string err_path = scratch.Path() + "stderr";
  const std::wstring wide_program = ToWide(program);
  const std::wstring wide_cwd = ToWide(cwd);

  TProcessResult result;
  {
    const THandle in(OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING));
    const THandle out(OpenInheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS));
    const THandle err(OpenInheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS));
    // A job holds the child and whatever it starts, so that a timeout ends them all.
    const THandle job(CreateJobObjectA(nullptr, nullptr));
    if (job.Get() == nullptr) throw std::runtime_error("CreateJobObject failed");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    PROCESS_INFORMATION info{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(wide_program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, cwd.empty() ? nullptr : wide_cwd.c_str(), &startup, &info)) {
      const DWORD error = GetLastError();
      result.FExitCode = 127;
      result.FStderr = DescribeSystemError("CreateProcess " + program, static_cast<int>(error));
      return result;
    }
    const THandle process(info.hProcess);
    const THandle thread(info.hThread);
    AssignProcessToJobObject(job.Get(), process.Get());
    ResumeThread(thread.Get());
    // wine forgets an ended process's memory counters and keeps no job figures, so the peak
    // (the high-water mark, never lowered) is read while the child runs as well as after.
    uint64_t peak = 0;
    const auto sample_peak = [&] {
      PROCESS_MEMORY_COUNTERS memory{};
      if (GetProcessMemoryInfo(process.Get(), &memory, sizeof memory))
        peak = std::max<uint64_t>(peak, memory.PeakWorkingSetSize);
    };
    const auto deadline = start + timeout;
    for (;;) {
      sample_peak();
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) break;
        result.FTimedOut = true;
        TerminateJobObject(job.Get(), 1);
        WaitForSingleObject(process.Get(), INFINITE);
        break;
      }
      const DWORD slice = static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(left.count(), 20));
      if (WaitForSingleObject(process.Get(), slice) == WAIT_OBJECT_0) break;
    }
    result.FElapsed = std::chrono::steady_clock::now() - start;
    sample_peak();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) code = 0xFFFFFFFF;
    // A crash ends the process with an exception code (0xC0000005 and the like), not an exit.
    result.FExitCode = result.FTimedOut || code >= 0xC0000000u ? -1 : static_cast<int>(code);
    // wine answers any process's times with the caller's own: there the child's stay unknown.
    FILETIME created{}, exited{}, kernel{}, user{};
    result.FCpuTimeKnown =
        !RunningUnderWine() && GetProcessTimes(process.Get(), &created, &exited, &kernel, &user);
    if (result.FCpuTimeKnown) {
      const auto ticks = [](const FILETIME& t) {
        return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
      };
      result.FCpuTime = std::chrono::duration<double>(static_cast<double>(ticks(kernel) + ticks(user)) / 1e7);
    }
    // Where no reading came through, the job may still know the peak.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job_memory{};
    if (peak == 0 && QueryInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &job_memory,
                                               sizeof job_memory, nullptr)) {
      peak = job_memory.PeakProcessMemoryUsed;
    }
    result.FPeakMemoryBytes = peak;
  }
  result.FStdout = ReadFileBytes(out_path);
  result.FStderr = ReadFileBytes(err_path);
  return result;
}

}  // namespace

TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, std::chrono::milliseconds timeout) {
  // Through the wide command line, as a Windows shell passes it on: any character arrives.
  std::string command_line = QuoteCommandLineArgument(program);
  for (const std::string& arg : args) command_line += ' ' + QuoteCommandLineArgument(arg);
  return RunCommandLine(program, ToWide(command_line), cwd, timeout);
}

}  // namespace tamblor::testing
