// Console-win32.cpp: the command line and the standard streams on Windows. The command line
// comes in UTF-16; standard output shows the OEM code page, standard error UTF-8, and either
// Unicode in a console window.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "CodePages.h"
#include "CommandLine.h"
#include "Console.h"
#include "WideText-win32.h"

namespace tamblor {
namespace {

// Writes all of `units` (console characters or bytes) with `write`, which may take less than
// asked: the rest goes on from where it stopped. 0, or the system's error code.
template <typename TUnit, typename TWrite>
int WriteAllUnits(const TUnit* units, size_t count, TWrite write) noexcept {
  for (size_t done = 0; done < count;) {
    const auto left = static_cast<DWORD>(std::min<size_t>(count - done, DWORD{1} << 20));
    DWORD written = 0;
    if (!write(units + done, left, &written)) return static_cast<int>(GetLastError());
    // Nothing taken and no error would loop forever.
    if (written == 0) return ERROR_WRITE_FAULT;
    done += std::min<size_t>(written, left);
  }
  return 0;
}

// Bytes to a file or pipe.
int WriteAllBytes(HANDLE handle, const char* bytes, size_t count) noexcept {
  return WriteAllUnits(bytes, count, [handle](const char* from, DWORD n, DWORD* written) {
    return WriteFile(handle, from, n, written, nullptr);
  });
}

// UTF-16 to a console window.
int WriteAllWide(HANDLE handle, const wchar_t* units, size_t count) noexcept {
  return WriteAllUnits(units, count, [handle](const wchar_t* from, DWORD n, DWORD* written) {
    return WriteConsoleW(handle, from, n, written, nullptr);
  });
}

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
    // One character (or byte) per byte of the text either way.
    const int error = console ? WriteAllWide(handle, wide, n) : WriteAllBytes(handle, oem, n);
    if (error != 0) return error;
    ansi.remove_prefix(n);
  }
  return 0;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  // The wide line, whatever the system's code page: every name arrives as the shell gave it.
  std::vector<std::string> words = SplitCommandLine(Utf8Text(GetCommandLineW()));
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
  try {
    WriteNativeStandardError(AnsiToUtf8(ansi));
  } catch (...) {
  }
}

std::string AnsiToNative(std::string_view ansi) { return AnsiToUtf8(ansi); }

void WriteNativeStandardError(std::string_view native) noexcept {
  // UTF-8: as it is to a file or pipe; to a console window as UTF-16, which shows it on a
  // Windows of any language. Callers give whole lines, so no character is cut in two.
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) {
    static_cast<void>(WriteAllBytes(handle, native.data(), native.size()));
    return;
  }
  try {
    const std::wstring wide = WideText(native);
    static_cast<void>(WriteAllWide(handle, wide.data(), wide.size()));
  } catch (...) {
  }
}

}  // namespace tamblor
