// Console.h: the process's command line, standard output and standard error. Called from the
// run's main thread only; nothing here is made for two threads at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The arguments of the run, the program's name left out: `argv` on POSIX; on Windows the
/// process's own command line split by SplitCommandLine, since the C runtime's argv would
/// read the `\"` of a quoted folder ending in a backslash as an escaped quote. `lossy`, when
/// given, gets per argument whether it lost a character on the way: on Windows one that the
/// ANSI code page lacks (the argument then holds '?' or a look-alike there and names some
/// other file); on POSIX never.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv,
                                                            std::vector<bool>* lossy = nullptr);

/// Sets the process up for the run. On POSIX a write to a pipe whose reader has gone, or past
/// the file size limit, then fails with an error (reported like any failed write) instead of
/// ending the process.
void StartPlatform() noexcept;

/// The code CheckStandardOutput and the console channel give for a standard output that is not
/// open for output. Negative, so that it is never a system's error code (errno values and
/// Windows' error codes are positive): ENOBUFS is 105 on Linux.
inline constexpr int kNotOpenForOutput = -1;

/// Whether the process has a usable standard output; 0 when it has, else a system error code
/// (kNotOpenForOutput when the kind of handle cannot be told).
[[nodiscard]] int CheckStandardOutput() noexcept;

/// Writes Windows-1251 bytes to standard output in the console's encoding (UTF-8 on POSIX,
/// the OEM code page on Windows). Returns 0, or the system's error code of a failed write.
[[nodiscard]] int WriteConsoleBytes(std::string_view ansi) noexcept;

/// Writes Windows-1251 text to standard error in the console's encoding, ignoring failures
/// (the last words of a run).
void WriteStandardError(std::string_view ansi) noexcept;

/// Windows-1251 text in the encoding of paths and of the command line: UTF-8 on POSIX,
/// Windows-1251 itself on Windows.
[[nodiscard]] std::string AnsiToNative(std::string_view ansi);

/// Writes text in the encoding of paths and of the command line to standard error, so that a
/// path shows as it was given (as it is on POSIX, in the OEM code page on Windows), ignoring
/// failures.
void WriteNativeStandardError(std::string_view native) noexcept;

}  // namespace tamblor
