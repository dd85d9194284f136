// Console.h: the process's command line, standard output and standard error. Called from the
// run's main thread only; nothing here is made for two threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The arguments of the run, the program's name left out: `argv` on POSIX; on Windows the
/// process's own wide command line in UTF-8 (every unit kept, a lone surrogate as its
/// three-byte form), split by SplitCommandLine, since the C runtime's argv would read the `\"`
/// of a quoted folder ending in a backslash as an escaped quote.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// What tells a run started from a double-click on Windows, whose window closes as it ends.
struct TConsoleFacts {
  bool FOnlyProcessOnConsole = false;  // no shell shares the console: it was made for the run
  bool FStreamsAreConsole = false;     // standard input and output are that console
  bool FStartedHidden = false;         // started with its window hidden
};

/// Whether the run, after the usage banner, asks for a key before it ends, so that the window
/// a double-click (no argument) or a drop (one) opened stays to be read. Never from a shell,
/// a script or a redirection: they would hang.
[[nodiscard]] constexpr bool ShouldWaitForKey(size_t argument_count, const TConsoleFacts& facts) noexcept {
  return argument_count < 2 && facts.FOnlyProcessOnConsole && facts.FStreamsAreConsole &&
         !facts.FStartedHidden;
}

/// The facts of this process (on POSIX none holds).
[[nodiscard]] TConsoleFacts ReadConsoleFacts() noexcept;

/// Waits for a key pressed on the console after this call (on POSIX returns at once).
void WaitForKey() noexcept;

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

/// Writes Windows-1251 text to standard error as UTF-8 (as UTF-16 to a Windows console
/// window), ignoring failures (the last words of a run).
void WriteStandardError(std::string_view ansi) noexcept;

/// Windows-1251 text in the encoding of paths and of the command line: UTF-8.
[[nodiscard]] std::string AnsiToNative(std::string_view ansi);

/// Writes UTF-8 text (whole lines) to standard error, so that a path shows as it was given:
/// as it is to a file or pipe, as UTF-16 to a Windows console window; ignoring failures.
void WriteNativeStandardError(std::string_view native) noexcept;

}  // namespace tamblor
