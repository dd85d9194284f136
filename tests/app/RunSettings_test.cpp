/*
 * Checks, without starting the program, how a list of arguments becomes settings and what is said
 * when they make no sense. Each list goes through ParseArguments first; the settings it returns
 * are then handed to CheckOutputArgument, which throws for an unusable output name, or to
 * GameFolderHint, which returns a text to append to an error. The hint depends on what is on the
 * disk, so its test makes real folders before it parses.
 */
#include "RunSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "Files.h"
#include "TestFiles.h"

namespace tamblor {
namespace {

TEST(ParseArguments, SettingsOrRefusalOfEachArgumentList) {
  const std::string usage = "usage: " + ProgramName() + " [-a1 | -v] GAME OUT.lua [-a1] [-v]";
  struct TCase {
    std::vector<std::string> FArgs;
    bool FAddOn;
    bool FVerbose;
    const char* FFolder;
    const char* FOutput;
    std::string FRefusal = {};  // what the output check says; empty: none
  };
  // Which two arguments are the paths depends on the first and the third. In {g, o, -v} the first
  // is no switch and the third is one, so the paths are g and o. In {g, o, -V} the third is not a
  // known switch, as -v counts in lower case only, and the paths move to o and -V.
  const TCase cases[] = {
      // Two arguments: folder and output, -a1 counts wherever it is.
      {{"g", "o"}, false, false, "g", "o"},
      {{"-a1", "o"}, true, false, "-a1", "o"},
      {{"g", "-A1"}, true, false, "g", "-A1", "-A1 is a switch, not an output file; " + usage},
      {{"g", "-v"}, false, false, "g", "-v", "-v is a switch, not an output file; " + usage},
      {{"g", ""}, false, false, "g", "", "no output file given"},
      // Switches first, or anything else first: the second and third.
      {{"-a1", "g", "o"}, true, false, "g", "o"},
      {{"-v", "g", "o"}, false, true, "g", "o"},
      {{"--verbose", "g", "o"}, false, true, "g", "o"},
      {{"x", "g", "o"}, false, false, "g", "o"},
      {{"x", "-a1", "o"}, true, false, "-a1", "o"},
      {{"x", "g", "o", "-a1"}, true, false, "g", "o"},
      {{"x", "g", "o", "y", "-v"}, false, true, "g", "o"},
      {{"x", "g", "o", "y", "z"}, false, false, "g", "o"},
      {{"x", "g", "o", "-a1x"}, false, false, "g", "o"},
      {{"-V", "g", "o"}, false, false, "g", "o"},
      {{"g", "-v", "o"}, false, false, "-v", "o"},
      {{"-a1", "g", "-v"}, true, false, "g", "-v", "-v is a switch, not an output file; " + usage},
      {{"-v", "g", "-a1"}, true, true, "g", "-a1", "-a1 is a switch, not an output file; " + usage},
      {{"--help", "g", "--version"},
       false,
       false,
       "g",
       "--version",
       "--version is a switch, not an output file; " + usage},
      // Switches after the two paths.
      {{"g", "o", "-a1"}, true, false, "g", "o"},
      {{"g", "o", "-A1"}, true, false, "g", "o"},
      {{"g", "o", "-v"}, false, true, "g", "o"},
      {{"g", "o", "--verbose"}, false, true, "g", "o"},
      {{"g", "o", "-a1", "-v"}, true, true, "g", "o"},
      {{"g", "o", "-v", "other", "-a1"}, true, true, "g", "o"},
      {{"g", "o", "-v", "other"}, false, true, "g", "o"},
      {{"g", "o", "-V"}, false, false, "o", "-V"},
      {{"g", "o", "x"}, false, false, "o", "x"},
      {{"g", "-a1", "-v"}, true, true, "g", "-a1", "-a1 is a switch, not an output file; " + usage},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.FArgs));
    const TRunSettings settings = ParseArguments(c.FArgs);
    EXPECT_EQ(settings.FAddOn, c.FAddOn);
    EXPECT_EQ(settings.FVerbose, c.FVerbose);
    EXPECT_EQ(settings.FGameFolder, c.FFolder);
    EXPECT_EQ(settings.FOutputFileName, c.FOutput);
    // Stays empty when the check does not throw, which is what a row without FRefusal expects.
    std::string refusal;
    try {
      CheckOutputArgument(settings);
    } catch (const EInOutError& error) {
      refusal = error.what();
    }
    EXPECT_EQ(refusal, c.FRefusal);
  }
}

TEST(GameFolderHint, NamesTheFormWhenTheArgumentsTellWhatWentWrong) {
  const testing::TTempDir dir;
  const std::string spaced = dir.Path() + "Program Files (x86)/Kestrava";
  testing::MakeFolders(spaced + "/data");
  // This folder exists but has no data below it: joining Program and Files with a blank gives a
  // real path that still earns no hint.
  testing::MakeFolders(dir.Path() + "Program Files/other");
  const std::string usage = "usage: " + ProgramName() + " [-a1 | -v] GAME OUT.lua [-a1] [-v]";
  struct TCase {
    const char* FName;
    std::vector<std::string> FArgs;
    std::string FHint;
  };
  // In the unquoted row the parser takes Files as the folder; the hint comes because the pieces
  // joined with blanks, up to Kestrava, name a folder that holds data. With -a1 in front the same
  // pieces give no hint.
  const TCase cases[] = {
      {"the output forgotten after -a1", {"-a1", "g"}, "; GAME and OUT.lua are both needed: " + usage},
      {"a switch between the paths", {"g", "-v", "o"}, "; GAME and OUT.lua are both needed: " + usage},
      {"blanks not quoted",
       {dir.Path() + "Program", "Files", "(x86)/Kestrava", "IDs.lua"},
       "; put a path with blanks in quotes"},
      {"blanks not quoted, with -a1 first",
       {"-a1", dir.Path() + "Program", "Files", "(x86)/Kestrava", "IDs.lua"},
       ""},
      {"blanks joining to a folder without data", {dir.Path() + "Program", "Files", "IDs.lua"}, ""},
      {"nothing to tell", {dir.Path() + "missing", "IDs.lua"}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(GameFolderHint(ParseArguments(c.FArgs)), c.FHint);
  }
}

}  // namespace
}  // namespace tamblor
