// The settings file of the real executable, started and closed as a user does.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

class SettingsFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() const {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.Path(),
            "HOME=" + home_.Path()};
  }
  std::string Ini() const { return ReadFileBytes(exeDir_ / "pelorin.ini"); }

  // Starts the program in another working folder, waits until it runs and
  // closes it as the end of the session does; gives the exit code.
  std::optional<int> RunOnce() {
    ChildProcess program(program_, {}, Environment(), home_.Path());
    if (!WaitForInstanceLock(runtime_.Path(), 30s)) return std::nullopt;
    program.Terminate();
    return program.Wait(30s);
  }

  TempDir exeDir_;
  TempDir runtime_;
  TempDir home_;
  std::string program_ = CopyProgramTo(exeDir_.Path());
};

TEST_F(SettingsFileTest, FirstRunLeavesTheElevenLineFileBesideTheProgram) {
  ASSERT_EQ(RunOnce(), std::optional<int>(0));
  const std::regex elevenLines(
      "\\[SETTING\\]\r\n"
      "LAST_VERSION=65537\r\n"
      "FORM_POS_X=-?[0-9]+\r\n"
      "FORM_POS_Y=-?[0-9]+\r\n"
      "FORM_POS_W=617\r\n"
      "FORM_POS_H=464\r\n"
      "SAVE_TYPE=1\r\n"
      "KOVA=1\r\n"
      "SAVE_PATH=\r\n"
      "KEEP_LOOK=1\r\n"
      "\r\n");
  const std::string ini = Ini();
  EXPECT_TRUE(std::regex_match(ini, elevenLines)) << ini;
  EXPECT_FALSE(FileExists(home_ / "pelorin.ini"));
  EXPECT_FALSE(FileExists(exeDir_ / "error.txt"));
}

TEST_F(SettingsFileTest, StoredWidthBelowTheMinimumOpensAtTheMinimum) {
  WriteFileBytes(exeDir_ / "pelorin.ini",
                 "[SETTING]\r\nFORM_POS_W=100\r\nFORM_POS_H=500\r\nSAVE_TYPE=2\r\nMINE=kept\r\n");
  ASSERT_EQ(RunOnce(), std::optional<int>(0));
  // The width went through the minimum; the entries stay where they were.
  const std::regex written(
      "\\[SETTING\\]\r\n"
      "FORM_POS_W=380\r\n"
      "FORM_POS_H=500\r\n"
      "SAVE_TYPE=2\r\n"
      "MINE=kept\r\n"
      "LAST_VERSION=65537\r\n"
      "FORM_POS_X=-?[0-9]+\r\n"
      "FORM_POS_Y=-?[0-9]+\r\n"
      "KOVA=1\r\n"
      "SAVE_PATH=\r\n"
      "KEEP_LOOK=1\r\n"
      "\r\n");
  const std::string ini = Ini();
  EXPECT_TRUE(std::regex_match(ini, written)) << ini;
}

}  // namespace
