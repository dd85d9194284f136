// ConsoleTexts.h: what the run says: the usage banner and the two messages on standard
// output, and on standard error the line of why, the warnings and the report of an uncaught
// error. Called from the main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CodePages.h"

namespace tamblor {

/// The two messages the run ends with when a set-up stage fails.
enum class TFailureMessage { Folder, OutputFile };

/// Writes the 14-line usage banner to standard output.
void WriteUsageBanner();

/// Writes the usage in English, for this platform, after the banner: arguments, switches, an
/// example, exit codes, where the README is.
void WriteHelp();

/// Writes "tamblor <version>" and the licence line.
void WriteVersion();

/// Writes the line that asks for a key before a window of its own closes, and sends it out.
void WriteCloseWindowPrompt();

/// Writes each warning of the document stage, in the encoding of paths, as a line
/// "tamblor: warning: <text>" on standard error.
void WriteNotices(const std::vector<std::string>& notices);

/// Writes each line of the -v report, in the encoding of paths, as "tamblor: <line>" on
/// standard error.
void WriteSearchReport(const std::vector<std::string>& lines);

/// Writes `message` to standard output and, under it on standard error, why the stage whose
/// exception is being handled failed. Call only inside a catch block.
void ReportFailedStage(TFailureMessage message);

/// Writes each warning (Windows-1251, no line end) to standard error as a line of its own.
void WriteWarnings(const std::vector<AnsiString>& warnings);

/// Reports an error no stage handled, as "class: message" on standard error, after standard
/// output has gone out. Never throws.
void ReportUncaughtError(std::string_view class_name, std::string_view message) noexcept;

}  // namespace tamblor
