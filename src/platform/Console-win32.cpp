// Console-win32.cpp: the command line and the standard streams on Windows; the console shows
// the OEM code page, or Unicode in a console window.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "CodePages.h"
#include "CommandLine.h"
#include "Console.h"

namespace tamblor {
namespace {

// Writes Windows-1251 text for a reader of the console: to a console window as UTF-16, which
// shows it right on a Windows of any language; to a file or pipe as the OEM text (CP866) a
// Russian console would show. Both from the tool's own tables, not the system's code pages.
// 0, or the system's error code of the failed write.
int WriteConsoleText(HANDLE handle, std::string_view ansi) noexcept {
  constexpr size_t kChunk = 256;
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  wchar_t wide[kChunk];
  char oem[kChunk];
  while (!ansi.empty()) {
    const size_t n = std::min(ansi.size(), kChunk);
    for (size_t i = 0; i < n; ++i) {
      const char16_t unicode = CodePageToUnicode(TCodePage::Windows1251, ansi[i]);
      wide[i] = static_cast<wchar_t>(unicode);
      const int b = UnicodeToCodePage(TCodePage::Cp866, unicode);
      oem[i] = b >= 0 ? static_cast<char>(b) : '?';
    }
    // A pipe or a console may take less than asked: one character (or byte) per byte of the
    // text either way, so the rest is written on from where the write stopped.
    for (size_t done = 0; done < n;) {
      const auto left = static_cast<DWORD>(n - done);
      DWORD written = 0;
      const BOOL ok = console ? WriteConsoleW(handle, wide + done, left, &written, nullptr)
                              : WriteFile(handle, oem + done, left, &written, nullptr);
      if (!ok) return static_cast<int>(GetLastError());
      // Nothing taken and no error would loop forever.
      if (written == 0) return ERROR_WRITE_FAULT;
      done += std::min<size_t>(written, left);
    }
    ansi.remove_prefix(n);
  }
  return 0;
}

// Stands for a character Windows-1251 lacks: the one byte it leaves unassigned, which no
// character converts to, and neither a blank nor a quote, so that the words split as the
// ANSI line's do.
constexpr char kUnmappable = '\x98';

// The wide command line in Windows-1251, each UTF-16 unit the code page lacks as kUnmappable.
std::string WideToAnsiMarked(const wchar_t* wide) {
  std::string ansi;
  for (; *wide != L'\0'; ++wide) {
    const int b = UnicodeToCodePage(TCodePage::Windows1251, static_cast<char32_t>(*wide));
    ansi += b >= 0 ? static_cast<char>(b) : kUnmappable;
  }
  return ansi;
}

// Per word of the ANSI line, whether it differs from the wide line's. A word the system
// converted to a blank or a quote (a look-alike) shifts those after it: from there on, all.
std::vector<bool> LossyWords(const std::vector<std::string>& ansi, const std::vector<std::string>& wide) {
  std::vector<bool> lossy(ansi.size(), false);
  bool shifted = ansi.size() != wide.size();
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (i < wide.size() && ansi[i] == wide[i]) continue;
    if (shifted) {
      std::fill(lossy.begin() + static_cast<std::ptrdiff_t>(i), lossy.end(), true);
      break;
    }
    lossy[i] = true;
  }
  return lossy;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**, std::vector<bool>* lossy) {
  std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
  if (lossy != nullptr) {
    *lossy = LossyWords(words, SplitCommandLine(WideToAnsiMarked(GetCommandLineW())));
    if (!lossy->empty()) lossy->erase(lossy->begin());
  }
  if (!words.empty()) words.erase(words.begin());  // the program's name
  return words;
}

TConsoleFacts ReadConsoleFacts() noexcept {
  TConsoleFacts facts;
  DWORD processes[2];
  facts.FOnlyProcessOnConsole = GetConsoleProcessList(processes, 2) == 1;
  const auto is_console = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
  };
  facts.FStreamsAreConsole = is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  facts.FStartedHidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
  return facts;
}

void WaitForKey() noexcept {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // A key pressed before the banner showed (the Enter that started it, say) does not count.
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) return;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

void StartPlatform() noexcept {}

int CheckStandardOutput() noexcept {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  if (handle == nullptr || GetFileType(handle) == FILE_TYPE_UNKNOWN) return kNotOpenForOutput;
  return 0;
}

int WriteConsoleBytes(std::string_view ansi) noexcept {
  return WriteConsoleText(GetStdHandle(STD_OUTPUT_HANDLE), ansi);
}

void WriteStandardError(std::string_view ansi) noexcept {
  static_cast<void>(WriteConsoleText(GetStdHandle(STD_ERROR_HANDLE), ansi));
}

std::string AnsiToNative(std::string_view ansi) { return std::string(ansi); }

void WriteNativeStandardError(std::string_view native) noexcept { WriteStandardError(native); }

}  // namespace tamblor
