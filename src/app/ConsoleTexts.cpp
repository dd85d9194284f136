#include "ConsoleTexts.h"

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>

#include "Console.h"
#include "EsConsole.h"
#include "Files.h"
#include "RunSettings.h"
#include "VisibleText.h"

// The version has one home, the project() line of CMakeLists.txt, which defines this.
#ifndef TAMBLOR_VERSION
#error "TAMBLOR_VERSION is defined by the build"
#endif

namespace tamblor {
namespace {

// Console texts, written here in UTF-8 and held as Windows-1251 like every other text.
constexpr std::array<std::string_view, 14> kUsageBanner = {
    " ",
    " Генератор lua-файла с декларациями Kestrava-констант",
    " Copyright (c) 2026 the Tamblor developers",
    " Version " TAMBLOR_VERSION,
    " ",
    " Синтаксис: Tamblor.exe [-a1] <путь_к_папке_Kestrava> <выходной_lua_файл>",
    "   где [-a1] - необязательный ключ для генерации констант аддона \"Орвенгард\"",
    "       <путь_к_папке_Kestrava> - путь к папке c установленными Kestrava",
    "       <выходной_lua_файл> - имя создаваемого файла с константами для использования в скриптах",
    " ",
    " Примеры:",
    "   Tamblor.exe \"X:\\GAMES\\Kestrava\" IDs.lua",
    "   Tamblor.exe -a1 \"X:\\GAMES\\Kestrava\" Addon.IDs.lua",
    " ",
};
constexpr std::string_view kFolderMessage = "Не найдена или не указана папка Kestrava.";
constexpr std::string_view kOutputFileMessage = "Невозможно создать или не указан выходной lua-файл.";

void WriteConsoleLine(std::string_view utf8) { StandardOutput().WriteLine(Utf8ToAnsi(utf8)); }

// Reasons on standard error are one line each, in the encoding of paths, so that a path shows
// as it was given; what could break the line or hide text (a line break or a bidirectional
// override in a mod's file name, say) shows as an escape.
void ReportOnStandardError(std::string_view text) {
  WriteNativeStandardError("tamblor: " + VisibleText(text) + "\n");
}

// The first of `names` in the documentation installed with the program: in
// <bin>/../share/doc/tamblor/, where a package or `cmake --install` puts it, or beside the
// program, as the Windows archive has it; `fallback` alone where neither holds one.
std::string InstalledDocument(std::initializer_list<std::string_view> names, std::string_view fallback) {
  const std::string separators = std::string("/") + PathSeparator();
  const std::string program = RunningProgramPath();
  const std::size_t bin_end = program.find_last_of(separators);
  if (bin_end != std::string::npos && bin_end > 0) {
    const std::string bin = program.substr(0, bin_end);
    const std::size_t prefix_end = bin.find_last_of(separators);
    const std::string sep(1, PathSeparator());
    std::vector<std::string> folders;
    if (prefix_end != std::string::npos) {
      folders.push_back(bin.substr(0, prefix_end) + sep + "share" + sep + "doc" + sep + "tamblor" + sep);
    }
    folders.push_back(bin + sep);
    for (const std::string& folder : folders) {
      for (const std::string_view name : names) {
        if (FileExists(folder + std::string(name))) return folder + std::string(name);
      }
    }
  }
  return std::string(fallback);
}

// The README and the licence, as --help and --version name them.
std::string ReadmeFile() {
  // Windows' short guide first, where the archive has one.
  if (PathSeparator() == '\\') return InstalledDocument({"README.txt", "README.md"}, "README.md");
  return InstalledDocument({"README.md"}, "README.md");
}
std::string LicenceFile() { return InstalledDocument({"LICENSE", "copyright"}, "LICENSE"); }

// Why the stage whose exception is being handled failed.
std::string CurrentFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

void WriteUsageBanner() {
  for (const std::string_view line : kUsageBanner) WriteConsoleLine(line);
}

void WriteHelp() {
  const bool windows = PathSeparator() == '\\';
  const std::string program = ProgramName();
  const std::string example = windows ? "\"C:\\Games\\Kestrava\"" : "~/Games/Kestrava";
  const std::string lines[] = {
      "Usage: " + UsageSynopsis(),
      "",
      "Writes every enumeration value of the game's data as a named Lua constant into OUT.lua.",
      "  GAME     the game's installation folder, the one that holds data (in quotes if it has blanks)",
      "  OUT.lua  the Lua file to write; replaced whole once everything has been read",
      "  -a1      first, or after OUT.lua: the add-on's folder dataa1 takes part in the search",
      "  -v       first, or after OUT.lua: tell on standard error which copy of each data file was read",
      "  --help, -h" + std::string(windows ? ", /?" : "") + "  this text; --version  the version",
      "",
      "Example:",
      "  " + program + " -a1 " + example + " Addon.IDs.lua",
      "",
      "Exit codes: 0 the file was written (or this text); 1 a message says what failed.",
      "More: " + ReadmeFile() + "; the licence: " + LicenceFile() + ".",
  };
  for (const std::string& line : lines) WriteConsoleLine(line);
}

void WriteVersion() {
  WriteConsoleLine("tamblor " TAMBLOR_VERSION);
  WriteConsoleLine("Copyright (c) 2026 the Tamblor developers; MIT licence, see " + LicenceFile() + ".");
  WriteConsoleLine("More: " + ReadmeFile() + ".");
}

void WriteCloseWindowPrompt() {
  WriteConsoleLine("Press any key to close this window.");
  StandardOutput().Flush();
}

void WriteNotices(const std::vector<std::string>& notices) {
  for (const std::string& notice : notices) ReportOnStandardError("warning: " + notice);
}

void WriteSearchReport(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ReportOnStandardError(line);
}

void ReportFailedStage(TFailureMessage message) {
  WriteConsoleLine(message == TFailureMessage::Folder ? kFolderMessage : kOutputFileMessage);
  ReportOnStandardError(CurrentFailure());
}

void WriteWarnings(const std::vector<AnsiString>& warnings) {
  for (const AnsiString& warning : warnings) WriteStandardError(warning + "\n");
}

void ReportUncaughtError(std::string_view class_name, std::string_view message) noexcept {
  // Standard output goes out first, so the report is the last thing the user sees.
  try {
    StandardOutput().Flush();
  } catch (...) {
  }
  try {
    ReportOnStandardError(std::string(class_name) + ": " + std::string(message));
  } catch (...) {
    // No memory left to make the line (the usual reason here): its parts, as they are.
    for (const std::string_view part : {std::string_view("tamblor: "), class_name, std::string_view(": "),
                                        message, std::string_view("\n")}) {
      WriteNativeStandardError(part);
    }
  }
}

}  // namespace tamblor
