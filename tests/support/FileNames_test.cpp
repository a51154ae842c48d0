/*
 * Checks each shared extension case against both the lowered-extension rule and the
 * supported-extension check, naming any failing path.
 */
#include "support/FileNames.h"

#include <gtest/gtest.h>

#include "support/ExtensionCases.h"

namespace {

TEST(FileNamesTest, ExtensionTable) {
  for (const testcases::ExtensionCase& c : testcases::kExtensionCases) {
    EXPECT_EQ(LoweredExtension(c.path), c.lowered) << c.path;
    EXPECT_EQ(IsSupportedExtension(c.path), c.supported) << c.path;
  }
}

}  // namespace
