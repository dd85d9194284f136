// The test binary's main: the XML engine started for every test, as the tool starts it before
// its run, since documents load only while it is.
#include <gtest/gtest.h>

#include "UXPathUnit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const tamblor::TXmlEngineSession engine;
  return RUN_ALL_TESTS();
}
