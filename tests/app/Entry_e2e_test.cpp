// The real executable, started as a user starts it (headless).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

class EntryTest : public ::testing::Test {
 protected:
  // Uses the offscreen platform for headless runs, and runtime and home folders of the test's own,
  // so the instance lock and the settings stay inside the test's folders.
  std::vector<std::string> Environment() const {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.Path(), "HOME=" + home_.Path()};
  }
  std::string Log() const { return ReadFileBytes(exeDir_ / "error.txt"); }

  TempDir exeDir_;
  TempDir runtime_;
  TempDir home_;
  // Initialized after exeDir_, which is declared earlier, so the folder already exists when the
  // copy is made.
  std::string program_ = CopyProgramTo(exeDir_.Path());
};

// The report box of a refused start has no window under it; SIGTERM answers it
// as closing it would, and the entry then goes to the log.
int RefusedStart(const std::string& program, const std::vector<std::string>& env) {
  ChildProcess refused(program, {}, env);
  // Waiting for the handler comes first, because a SIGTERM sent earlier would kill the program by
  // default, with no log entry.
  EXPECT_TRUE(WaitForTerminationHandler(refused.Pid(), 20s));
  refused.Terminate();
  std::optional<int> code = refused.Wait(30s);
  // -1 when the program died of a signal or did not end within 30 s.
  return code.value_or(-1);
}

std::string ExpectedEntryTail(const std::string& caption, const std::string& text) {
  // The entry's date comes before this tail, so the tests compare only the end of the log.
  return "  catch error!\r\n\r\n" + caption + "\r\n" + text + "\r\n";
}

TEST_F(EntryTest, SecondInstanceIsRefusedWith002WhileTheFirstRunsOn) {
  ChildProcess first(program_, {}, Environment());
  ASSERT_TRUE(WaitForInstanceLock(runtime_.Path(), 30s));

  EXPECT_EQ(RefusedStart(program_, Environment()), 0);
  const std::string log = Log();
  const std::string tail =
      ExpectedEntryTail("エラーコード：002　　二重起動", "二重起動は、禁止しております。");
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(0, 6), "\r\n\r\n\r\n");
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // find and rfind agree only when the marker occurs exactly once.
  EXPECT_EQ(log.find("catch error!"), log.rfind("catch error!"));  // one entry

  EXPECT_TRUE(first.Running());
  first.Terminate();
  EXPECT_EQ(first.Wait(30s), std::optional<int>(0));
  // The first instance's normal close adds nothing to the log.
  EXPECT_EQ(Log(), log);
}

TEST_F(EntryTest, GuardThatCannotBeCreatedGives001AndExitCode0) {
  // A folder where the lock file belongs makes creating the guard fail.
  ASSERT_EQ(mkdir((runtime_ / "Pelorin 正式版.lock").c_str(), 0700), 0);
  EXPECT_EQ(RefusedStart(program_, Environment()), 0);
  const std::string tail =
      ExpectedEntryTail("エラーコード：001　　CreateMutex 異常終了", "起動に失敗しました。");
  const std::string log = Log();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(EntryTest, NormalCloseEndsWithExitCode0AndNoLog) {
  ChildProcess program(program_, {}, Environment());
  ASSERT_TRUE(WaitForInstanceLock(runtime_.Path(), 30s));
  program.Terminate();
  EXPECT_EQ(program.Wait(30s), std::optional<int>(0));
  EXPECT_FALSE(FileExists(exeDir_ / "error.txt"));
}

}  // namespace
