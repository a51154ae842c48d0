/*
 * Checks that FileArguments drops the program name and every empty argument, keeps everything else
 * as a file name, and cuts an argument longer than kMaxArgumentBytes.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, EveryNonEmptyArgumentIsAFileCutAt4096Bytes) {
  const std::string longest(kMaxArgumentBytes, 'a');
  const std::string tooLong = longest + "bc";
  const char* argv[] = {"pelorin", "a.jpg", "", "-h", "写真 2.JPEG", "", tooLong.c_str(), longest.c_str()};
  // tooLong loses its trailing "bc" and comes out equal to longest, and "-h" is kept as a file
  // name rather than read as an option.
  EXPECT_EQ(FileArguments(8, argv), (std::vector<std::string>{"a.jpg", "-h", "写真 2.JPEG", longest, longest}));
  EXPECT_TRUE(FileArguments(1, argv).empty());
  const char* onlyEmpty[] = {"pelorin", ""};
  EXPECT_TRUE(FileArguments(2, onlyEmpty).empty());
}

}  // namespace
