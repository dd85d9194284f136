#include "Console.h"

#include <gtest/gtest.h>

namespace tamblor {
namespace {

TEST(ShouldWaitForKey, OnlyAWindowMadeForTheRunWaits) {
  // A double-click gives no argument, a drop one; the window was made for the run when no
  // shell shares it, and the run reads and writes that window, shown.
  const TConsoleFacts own_window{
      .FOnlyProcessOnConsole = true, .FStreamsAreConsole = true, .FStartedHidden = false};
  struct TCase {
    const char* FName;
    size_t FArguments;
    TConsoleFacts FFacts;
    bool FWaits;
  };
  const TCase cases[] = {
      {"double-click", 0, own_window, true},
      {"a file dropped on it", 1, own_window, true},
      {"a run with its arguments", 2, own_window, false},
      {"three arguments", 3, own_window, false},
      {"from a shell's window", 0, {.FOnlyProcessOnConsole = false, .FStreamsAreConsole = true}, false},
      {"redirected", 0, {.FOnlyProcessOnConsole = true, .FStreamsAreConsole = false}, false},
      {"started hidden",
       0,
       {.FOnlyProcessOnConsole = true, .FStreamsAreConsole = true, .FStartedHidden = true},
       false},
      {"no console at all", 0, TConsoleFacts{}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ShouldWaitForKey(c.FArguments, c.FFacts), c.FWaits) << c.FName;
}

TEST(ShouldWaitForKey, ThisRunNeverWaits) {
  // The suite runs from a shell or a script: what the tool reads of this process must not
  // make it wait, or every run of the banner would hang.
  EXPECT_FALSE(ShouldWaitForKey(0, ReadConsoleFacts()));
}

}  // namespace
}  // namespace tamblor
