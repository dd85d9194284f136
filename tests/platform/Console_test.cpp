#include "Console.h"

#include <gtest/gtest.h>

namespace tamblor {
namespace {

TEST(CommandLineArguments, SaysPerArgumentWhetherItLostACharacter) {
  // This process's own arguments are ASCII: none is lossy, one flag per argument.
  char program[] = "tamblor_tests";
  char arg[] = "x";
  char* argv[] = {program, arg, nullptr};
  std::vector<bool> lossy = {true, true, true, true, true};
  const std::vector<std::string> args = CommandLineArguments(2, argv, &lossy);
  EXPECT_EQ(lossy.size(), args.size());
  for (const bool lost : lossy) EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace tamblor
