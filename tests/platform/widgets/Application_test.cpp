#include "platform/widgets/Application.h"

#include <gtest/gtest.h>

TEST(ApplicationTest, ExceptionBoxTextAddsFullStopOnlyAfterCharactersAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"done.", "done."},
      {"what?", "what?."},
      {"a-", "a-"},  // '-' sorts below '.'
      {"x ", "x "},
      {"path/", "path/."},
      {"開けません", "開けません."},  // multibyte text ends in a byte above '.'
  };
  for (const Case& c : cases) EXPECT_EQ(Application::ExceptionBoxText(c.message), c.shown) << c.message;
}
