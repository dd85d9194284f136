/*
 * Splits a command line in one pass, toggling a quoted state at each double quote and dropping the
 * quote itself.
 */
#include "CommandLine.h"

namespace tamblor {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  // Unsigned, so that letters from 0x80 up do not count as separators.
  const auto separates = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> words;
  size_t pos = 0;
  while (true) {
    while (pos < command_line.size() && separates(command_line[pos])) ++pos;
    if (pos == command_line.size()) return words;
    std::string word;
    bool quoted = false;
    for (; pos < command_line.size() && (quoted || !separates(command_line[pos])); ++pos) {
      if (command_line[pos] == '"') {
        quoted = !quoted;
      } else {
        word += command_line[pos];
      }
    }
    // Pushed even when empty, which keeps `""` as a word.
    words.push_back(std::move(word));
  }
}

}  // namespace tamblor
