// The built program as a user runs it: files on its command line, Alt+E,
// Return on the final box, then the window closed; and the session ending
// (SIGTERM) while a box of the start or of a run waits. Needs an X server,
// which xvfb-run provides, and xdotool to press the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "conversion/JpegFixtures.h"

using namespace fixtures;
using namespace std::chrono_literals;

namespace {

bool HaveCommand(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Starts the program copied into dir/exe with the arguments under Xvfb, with
// dir/home and dir/runtime as its home and runtime folders, waits for its
// window, presses Alt+E, then runs the rest of the script (pid holds the
// program's process id). Gives the script's exit code.
std::optional<int> DriveARun(const TempDir& dir, const std::string& arguments, const std::string& rest) {
  for (const char* folder : {"exe", "home", "runtime"}) std::filesystem::create_directories(dir / folder);
  std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
  const std::string program = CopyProgramTo(dir / "exe");
  const std::string script = dir / "drive.sh";
  WriteFileBytes(script,
                 "set -e\n"
                 "export HOME=" + Quoted(dir / "home") + " XDG_RUNTIME_DIR=" + Quoted(dir / "runtime") + "\n"
                 "unset XDG_CONFIG_HOME QT_QPA_PLATFORM\n" +
                 Quoted(program) + arguments + " &\n"
                 "pid=$!\n"
                 "window=$(xdotool search --sync --name 'Pelorin  ver' | head -1)\n"
                 "xdotool windowfocus --sync \"$window\"\n"
                 "xdotool key --clearmodifiers alt+e\n" +
                 rest);
  ChildProcess driver("/usr/bin/timeout", {"120", "xvfb-run", "-a", "bash", script}, {});
  return driver.Wait(150s);
}

TEST(RunEndToEnd, StripsTheFilesNamedOnTheCommandLine) {
  if (!HaveCommand("xvfb-run") || !HaveCommand("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  TempDir dir;
  JpegOptions withExif;
  withExif.width = 120;
  withExif.height = 80;
  withExif.markers = {{JPEG_APP0 + 1, ExifWithThumbnail()}, {JPEG_APP0 + 2, IccProfile()}, {JPEG_COM, "secret"}};
  JpegOptions progressive;
  progressive.width = 33;
  progressive.height = 21;
  progressive.progressive = true;
  progressive.densityUnit = 1;
  progressive.xDensity = progressive.yDensity = 300;
  progressive.markers = {{JPEG_APP0 + 1, XmpPacket()}};
  struct Source {
    std::string name;
    JpegOptions options;
  } sources[] = {{"photo.jpg", withExif}, {"写真 2.JPEG", progressive}};
  std::string arguments;
  for (const Source& s : sources) {
    WriteFileBytes(dir / s.name, MakeJpeg(s.options));
    arguments += " " + Quoted(dir / s.name);
  }

  ASSERT_EQ(DriveARun(dir, arguments,
                      "box=$(xdotool search --sync --name '^終了$' | head -1)\n"
                      "xdotool windowfocus --sync \"$box\"\n"
                      "xdotool key Return\n"
                      "while xdotool search --name '^終了$' >/dev/null 2>&1; do sleep 0.1; done\n"
                      "kill -TERM \"$pid\"\n"  // closes the window as the close box would
                      "wait \"$pid\"\n"),
            std::optional<int>(0));

  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const std::string output = ReadFileBytes(dir / ("home/Desktop/KOVA/" + s.name));
    ASSERT_FALSE(output.empty());
    std::string trailing;
    const std::vector<Segment> segments = ParseSegments(output, &trailing);
    EXPECT_TRUE(trailing.empty());
    for (const Segment& segment : segments) {
      EXPECT_FALSE(segment.marker >= 0xE1 && segment.marker <= 0xEF) << int(segment.marker);
      EXPECT_NE(segment.marker, 0xFE);  // COM
      if (segment.marker == 0xE0) {
        EXPECT_EQ(segment.payload.substr(0, 5), std::string("JFIF\0", 5));
      }
    }
    const RgbImage decoded = ReferenceDecode(output, false);
    EXPECT_EQ(decoded.width, s.options.width);
    EXPECT_EQ(decoded.height, s.options.height);
  }
  EXPECT_FALSE(FileExists(dir / "exe/error.txt")) << ReadFileBytes(dir / "exe/error.txt");
}

// The session ends while the run waits at the overwrite question of its third
// file: the question gets its escape answer (No), the run stops after that
// file, the window closes and the settings are written.
TEST(RunEndToEnd, SigtermAtABoxOfTheRunStopsAfterThatFileAndCloses) {
  if (!HaveCommand("xvfb-run") || !HaveCommand("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  TempDir dir;
  for (const char* folder : {"home/Desktop/KOVA", "src"}) std::filesystem::create_directories(dir / folder);
  std::string arguments;
  for (int i = 0; i < 6; ++i) {
    JpegOptions options;
    options.width = 40 + i;
    const std::string name = "p" + std::to_string(i) + ".jpg";
    WriteFileBytes(dir / ("src/" + name), MakeJpeg(options));
    arguments += " " + Quoted(dir / ("src/" + name));
  }
  WriteFileBytes(dir / "home/Desktop/KOVA/p2.jpg", "old");

  ASSERT_EQ(DriveARun(dir, arguments,
                      "xdotool search --sync --name '^※※警告※※$' >/dev/null\n"
                      "kill -TERM \"$pid\"\n"
                      "wait \"$pid\"\n"),
            std::optional<int>(0));

  for (int i = 0; i < 6; ++i) {
    const std::string output = ReadFileBytes(dir / ("home/Desktop/KOVA/p" + std::to_string(i) + ".jpg"));
    SCOPED_TRACE(i);
    if (i < 2) {
      EXPECT_EQ(ReferenceDecode(output, false).width, 40 + i);  // whole
    } else if (i == 2) {
      EXPECT_EQ(output, "old");  // the question's escape answer is No
    } else {
      EXPECT_TRUE(output.empty());  // never touched
    }
  }
  EXPECT_EQ(LeftoverTemporaryFiles(dir / "home/Desktop/KOVA"), std::vector<std::string>());
  EXPECT_NE(ReadFileBytes(dir / "exe/pelorin.ini").find("[SETTING]"), std::string::npos);
  EXPECT_FALSE(FileExists(dir / "exe/error.txt")) << ReadFileBytes(dir / "exe/error.txt");
}

// The session ends while a box of the start waits (a file of the command line
// that is no JPEG): the box gets its escape answer and the program ends,
// writing its settings, instead of running on.
TEST(RunEndToEnd, SigtermAtABoxOfTheStartEndsTheProgram) {
  TempDir exeDir;
  TempDir runtime;
  TempDir home;
  const std::string program = CopyProgramTo(exeDir.Path());
  ChildProcess started(program, {home / "notes.txt"},
                       {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.Path(), "HOME=" + home.Path()});
  ASSERT_TRUE(WaitForInstanceLock(runtime.Path(), 30s));
  // The window is built and its first show waits at the box; give it a moment.
  std::this_thread::sleep_for(500ms);
  started.Terminate();
  EXPECT_EQ(started.Wait(30s), std::optional<int>(0));
  EXPECT_NE(ReadFileBytes(exeDir / "pelorin.ini").find("[SETTING]"), std::string::npos);
}

}  // namespace
