#include "conversion/ConversionRun.h"
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "conversion/JpegCodec.h"
#include "conversion/JpegFixtures.h"
#include "conversion/JpegImage.h"

using namespace fixtures;

namespace {

TEST(ProgressStepTest, TicksEndJustBelowFullScale) {
  for (int n : {1, 2, 3, 7, 100, 1000, 2796202}) {
    const std::uint32_t step = ProgressStepFor(n);
    EXPECT_EQ(step, std::uint32_t(0x64000000 / (n * 6))) << n;
    const std::uint64_t total = std::uint64_t(step) * 6 * n;
    EXPECT_LT(total, 0x64000000u) << n;
    EXPECT_EQ(total >> 24, 99u) << n;
  }
  EXPECT_EQ(ProgressStepFor(100) * 6 >> 24, 0u);  // with 100 files the bar first moves at tick 7
  EXPECT_EQ(ProgressStepFor(100) * 7 >> 24, 1u);
}

TEST(OutputPathTest, OneSlashBetweenFolderAndName) {
  struct Case {
    const char* folder;
    const char* source;
    const char* output;
  } cases[] = {
      {"/out/KOVA", "/photos/a.jpg", "/out/KOVA/a.jpg"},
      {"/", "/photos/a.jpg", "//a.jpg"},
      {"//KOVA", "/a.JPG", "//KOVA/a.JPG"},
      {"/out", "a.jpg", "/out/a.jpg"},
      {"rel", "sub/dir/b.jpeg", "rel/b.jpeg"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputPathOf(c.folder, c.source), c.output);
}

// Records what the run tells its host. Each event carries the number of
// ticks the run had made before it, so that the stage a file was given up
// at shows (0 load, 1 folder, 2 question, 3 decode, 4 take, 5 save).
class RecordingHost : public RunHost {
 public:
  struct Event {
    std::string what;  // "018".."022", "ask", "declined"
    int index;
    int tick;  // ticks made before the event
    std::string head;
    std::string cause;
  };

  bool ConfirmOverwrite(int index, const std::string& output) override {
    events.push_back({"ask", index, ticks, output, {}});
    const bool yes = answers.empty() || answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return yes;
  }
  void StageFailed(const StageFailure& failure) override {
    events.push_back({ReportOf(failure.stage).code, failure.index, ticks, failure.head, failure.cause});
  }
  void OverwriteDeclined(int index, const std::string& output) override {
    events.push_back({"declined", index, ticks, output, {}});
  }
  void Tick() override { ++ticks; }
  void FileFinished(int index, const FileSummary& summary) override {
    EXPECT_EQ(ticks, 6 * (index + 1));  // after the file's last tick
    finished.push_back(summary);
  }

  std::vector<bool> answers;  // for the questions, in order; yes when empty
  std::vector<Event> events;
  std::vector<FileSummary> finished;
  int ticks = 0;
};

class RunTest : public ::testing::Test {
 protected:
  RunTest() { std::filesystem::create_directories(dir_ / "src"); }

  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / ("src/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
    request_.files.push_back(path);
    return path;
  }
  void Run() {
    if (request_.outputFolder.empty()) request_.outputFolder = dir_ / "out";
    RunConversion(request_, host_);
  }

  TempDir dir_;
  RunRequest request_;
  RecordingHost host_;
};

// Every kind of file the run meets, in one run: each failure is told with
// its stage's code at its stage, the others are written, and every file
// makes its six ticks.
TEST_F(RunTest, EachOutcomeAtItsStage) {
  const std::string good = SizedJpeg(67, 45, true);
  std::filesystem::create_directories(dir_ / "out/folder.jpg");
  struct Case {
    const char* name;
    std::string bytes;
    bool missing;
    const char* code;  // null: written
    int stageTick;
    const char* cause;  // a part of the cause told with the failure
  } cases[] = {
      {"good.jpg", good, false, nullptr, 0, nullptr},
      {"missing.jpg", "", true, "018", 0, "No such file or directory"},
      {"png.jpg", PngFileBytes(), false, "018", 0, "Not a JPEG file: starts with 0x89 0x50"},
      {"cut.jpg", CutBeforeFirstSos(good), false, "018", 0, nullptr},
      {"twelve.jpg", WithPrecision(good, 12), false, "018", 0, "Unsupported JPEG data precision 12"},
      {"empty.jpg", "", false, "020", 3, "Empty input file"},
      {"frames.jpg", WithSecondFrame(good), false, "020", 3, "two SOF markers"},
      {"folder.jpg", good, false, "022", 5, nullptr},
      {"truncated.jpg", CutInsideFirstScan(good), false, nullptr, 0, nullptr},
      {"last.jpg", good, false, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    if (c.missing)
      request_.files.push_back(dir_ / "src/missing.jpg");
    else
      Source(c.name, c.bytes);
  }
  Run();

  size_t next = 0;
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string output = dir_ / (std::string("out/") + c.name);
    ASSERT_LT(size_t(i), host_.finished.size());
    EXPECT_EQ(host_.finished[size_t(i)].outcome, c.code == nullptr ? FileOutcome::Written : FileOutcome::Failed);
    if (c.code == nullptr || std::string(c.code) == "022") {
      EXPECT_EQ(host_.finished[size_t(i)].pixels, 67u * 45u);
    }
    if (c.code == nullptr) {
      const std::string written = ReadFileBytes(output);
      ASSERT_GE(written.size(), 4u);
      EXPECT_EQ(written.substr(0, 4), "\xFF\xD8\xFF\xE0");  // SOI, then JFIF, no Exif
      continue;
    }
    ASSERT_LT(next, host_.events.size());
    const RecordingHost::Event& event = host_.events[next++];
    EXPECT_EQ(event.what, c.code);
    EXPECT_EQ(event.index, i);
    EXPECT_EQ(event.tick - 6 * i, c.stageTick);
    EXPECT_EQ(event.head, std::string(c.code) == "022" ? output : request_.files[size_t(i)]);
    EXPECT_FALSE(event.cause.empty());
    if (c.cause != nullptr) {
      EXPECT_NE(event.cause.find(c.cause), std::string::npos) << event.cause;
    }
  }
  EXPECT_EQ(next, host_.events.size());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out/folder.jpg"));
  EXPECT_EQ(host_.ticks, 6 * int(std::size(cases)));
}

TEST_F(RunTest, ExistingOutputIsReplacedOnlyAfterYesOrWithAutomaticOverwrite) {
  Source("a.jpg", SizedJpeg());
  std::filesystem::create_directories(dir_ / "out");
  struct Case {
    const char* what;
    bool automatic;
    bool answer;
    std::vector<std::string> events;
    bool replaced;
  } cases[] = {
      {"no", false, false, {"ask", "declined"}, false},
      {"yes", false, true, {"ask"}, true},
      {"automatic", true, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_ / "out/a.jpg", "old");
    host_ = RecordingHost();
    host_.answers = {c.answer};
    request_.overwrite = c.automatic;
    Run();
    std::vector<std::string> events;
    for (const auto& e : host_.events) {
      events.push_back(e.what);
      EXPECT_EQ(e.tick, 2);  // after the load and the folder
      EXPECT_EQ(e.head, dir_ / "out/a.jpg");
    }
    EXPECT_EQ(events, c.events);
    ASSERT_EQ(host_.finished.size(), 1u);
    EXPECT_EQ(host_.finished[0].outcome, c.replaced ? FileOutcome::Written : FileOutcome::Declined);
    EXPECT_EQ(ReadFileBytes(dir_ / "out/a.jpg") != "old", c.replaced);
    EXPECT_EQ(host_.ticks, 6);
  }
}

// Where the folder takes no new file, an existing output is written into in
// place, unless the run replaces outputs only whole (its outputs are its
// sources): then the save fails and the file stays as it was.
TEST_F(RunTest, WriteInPlaceOnlyWhereTheRunAllowsIt) {
  Source("a.jpg", SizedJpeg());
  std::filesystem::create_directories(dir_ / "out");
  request_.overwrite = true;
  for (bool replaceWhole : {false, true}) {
    SCOPED_TRACE(replaceWhole ? "replaced only whole" : "in place allowed");
    WriteFileBytes(dir_ / "out/a.jpg", "old");
    host_ = RecordingHost();
    request_.replaceWhole = replaceWhole;
    FailTemporaryFilesForTesting(EACCES);
    Run();
    FailTemporaryFilesForTesting(0);
    if (replaceWhole) {
      ASSERT_EQ(host_.events.size(), 1u);
      EXPECT_EQ(host_.events[0].what, "022");
      EXPECT_EQ(host_.events[0].cause, "Permission denied");
      EXPECT_EQ(ReadFileBytes(dir_ / "out/a.jpg"), "old");
    } else {
      EXPECT_TRUE(host_.events.empty());
      EXPECT_EQ(ReferenceDecode(ReadFileBytes(dir_ / "out/a.jpg"), false).width, ReferenceDecode(SizedJpeg(), false).width);
    }
    EXPECT_EQ(host_.ticks, 6);
  }
}

TEST_F(RunTest, FolderThatCannotBeMadeIsToldOncePerFile) {
  WriteFileBytes(dir_ / "blocker", "x");
  request_.outputFolder = dir_ / "blocker/KOVA";
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Source(name, SizedJpeg());
  Run();
  ASSERT_EQ(host_.events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host_.events[i].what, "019");
    EXPECT_EQ(host_.events[i].tick, 6 * i + 1);
    EXPECT_EQ(host_.events[i].head, dir_ / "blocker/KOVA");
    EXPECT_EQ(host_.events[i].cause, "File exists");  // a file stands in the way
  }
  EXPECT_EQ(host_.ticks, 18);
  EXPECT_EQ(ReadFileBytes(dir_ / "blocker"), "x");
}

TEST_F(RunTest, SameNameFromTwoFoldersMeetsTheFirstOutput) {
  Source("one/a.jpg", SizedJpeg(10));
  Source("two/a.jpg", SizedJpeg(20));
  Run();
  ASSERT_EQ(host_.events.size(), 1u);
  EXPECT_EQ(host_.events[0].what, "ask");
  EXPECT_EQ(host_.events[0].index, 1);
  const auto segments = ParseSegments(ReadFileBytes(dir_ / "out/a.jpg"));
  bool found = false;
  for (const Segment& s : segments) {
    if (s.marker == 0xC0) {
      found = true;
      EXPECT_EQ((std::uint8_t(s.payload[3]) << 8) | std::uint8_t(s.payload[4]), 20);  // the second won
    }
  }
  EXPECT_TRUE(found);
}

// The run reads a source only through its load: an output that replaces a
// later file's source is what that file is made from, as one file after
// another makes it.
TEST_F(RunTest, OutputThatIsALaterSourceIsReadAfterItIsWritten) {
  const std::string first = Source("a.jpg", SizedJpeg(30));
  request_.outputFolder = dir_ / "src/KOVA";
  std::filesystem::create_directories(dir_ / "src/KOVA");
  WriteFileBytes(dir_ / "src/KOVA/a.jpg", PngFileBytes());  // not a JPEG until the first file replaces it
  request_.files.push_back(dir_ / "src/KOVA/a.jpg");
  Run();
  ASSERT_EQ(host_.events.size(), 2u);  // both outputs exist: two questions, no failure
  EXPECT_EQ(host_.events[0].what, "ask");
  EXPECT_EQ(host_.events[1].what, "ask");
  EXPECT_EQ(ReferenceDecode(ReadFileBytes(dir_ / "src/KOVA/a.jpg"), false).width, 30);
}

// A link planted at an output path is replaced by the output itself; the
// file it named stays as it was, whether the question was answered yes or
// overwriting was automatic.
TEST_F(RunTest, LinkAtTheOutputPathIsReplacedNotFollowed) {
  Source("a.jpg", SizedJpeg(33));
  std::filesystem::create_directories(dir_ / "out");
  WriteFileBytes(dir_ / "victim.jpg", "precious");
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic overwrite" : "answered yes");
    std::filesystem::remove(dir_ / "out/a.jpg");
    std::filesystem::create_symlink(dir_ / "victim.jpg", dir_ / "out/a.jpg");
    host_ = RecordingHost();
    request_.overwrite = automatic;
    Run();
    EXPECT_EQ(host_.events.size(), automatic ? 0u : 1u);  // the question, answered yes
    EXPECT_EQ(ReadFileBytes(dir_ / "victim.jpg"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "out/a.jpg"));
    EXPECT_EQ(ReferenceDecode(ReadFileBytes(dir_ / "out/a.jpg"), false).width, 33);
  }
  // A link that names nothing is still something the save would replace:
  // the question is asked, and No leaves the link.
  std::filesystem::remove(dir_ / "out/a.jpg");
  std::filesystem::create_symlink(dir_ / "nothing.jpg", dir_ / "out/a.jpg");
  host_ = RecordingHost();
  host_.answers = {false};
  request_.overwrite = false;
  Run();
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0].what, "ask");
  EXPECT_EQ(host_.events[1].what, "declined");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "out/a.jpg"));
}

// Files that promise far more pixels than they could hold, and a file larger
// than the memory left, fail at once with their stage's code.
TEST_F(RunTest, DecompressionAndReadBombsFailAtOnce) {
  Source("huge-frame.jpg", HugeFrameJpeg());
  Source("many-scans.jpg", ManyScansJpeg());
  const std::string sparse = dir_ / "src/sparse.jpg";
  WriteSparseJpeg(sparse, std::uint64_t(2) << 30);
  request_.files.push_back(sparse);
  SetJpegMemoryLimit(std::size_t(1) << 30);  // the sparse file is larger than what is left
  Run();
  SetJpegMemoryLimit(0);
  ASSERT_EQ(host_.events.size(), 3u);
  EXPECT_EQ(host_.events[0].what, "020");
  EXPECT_EQ(host_.events[1].what, "020");
  EXPECT_EQ(host_.events[2].what, "018");
  EXPECT_EQ(host_.ticks, 18);
  EXPECT_FALSE(FileExists(dir_ / "out/huge-frame.jpg"));
}

TEST(PrepareFileTest, KeepsNoPictureOnceTheFileIsEncoded) {
  TempDir dir;
  WriteFileBytes(dir / "a.jpg", SizedJpeg(64, 48));
  TJPEGImage image;
  TBitmap bitmap;
  PreparedFile prepared = PrepareFile(dir / "a.jpg", image, bitmap);
  EXPECT_FALSE(prepared.failed);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(image.CachedStore(), nullptr);
  EXPECT_EQ(image.CompressedData().size(), 0u);
  EXPECT_EQ(ReferenceDecode(std::string(prepared.output.View()), false).width, 64);
}

}  // namespace
