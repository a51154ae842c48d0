#include "conversion/FilePreparer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "TestSupport.h"
#include "conversion/JpegCodec.h"
#include "conversion/JpegFixtures.h"

using namespace fixtures;

namespace {

// Everything a run shows of itself, as one text: the host's events with the
// tick they came at, then every file of the output folders with its bytes.
class TranscriptHost : public RunHost {
 public:
  bool ConfirmOverwrite(int index, const std::string& output) override {
    const bool yes = answers.empty() || answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    Line() << "ask " << index << " " << output << " -> " << (yes ? "yes" : "no");
    return yes;
  }
  void StageFailed(const StageFailure& failure) override {
    Line() << ReportOf(failure.stage).code << " " << failure.index << " " << failure.head << ": " << failure.cause;
  }
  void OverwriteDeclined(int index, const std::string&) override { Line() << "declined " << index; }
  void Tick() override { ++ticks; }
  void FileFinished(int index, const FileSummary& summary) override {
    Line() << "finished " << index << " " << int(summary.outcome) << " " << summary.pixels;
    if (onFinished) onFinished(index);
  }

  std::ostringstream& Line() {
    text << "\n@" << ticks << " ";
    return text;
  }

  std::vector<bool> answers;
  std::function<void(int)> onFinished;
  std::ostringstream text;
  int ticks = 0;
};

std::string TreeBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path().string());
  std::string all;
  for (const auto& [path, bytes] : files) all += path + " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes)) + "\n";
  return all;
}

// One scenario of a run: builds its files in a fresh folder (the same path
// each time, so that transcripts compare), runs it and gives the transcript.
struct Scenario {
  const char* name;
  std::function<void(const std::string& root, RunRequest& request, TranscriptHost& host)> build;
};

std::string RunScenario(const Scenario& scenario, int workers) {
  const std::string root =
      std::filesystem::temp_directory_path() / ("pelorin-preparer-scenario-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/src");
  RunRequest request;
  request.outputFolder = root + "/out";
  request.workers = workers;
  TranscriptHost host;
  scenario.build(root, request, host);
  const int committed = RunConversion(request, host);
  std::string transcript = host.text.str() + "\ncommitted " + std::to_string(committed) + " ticks " +
                           std::to_string(host.ticks) + "\n" + TreeBytes(root);
  std::filesystem::remove_all(root);
  return transcript;
}

std::string Add(const std::string& root, RunRequest& request, const std::string& name, const std::string& bytes) {
  const std::string path = root + "/src/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFileBytes(path, bytes);
  request.files.push_back(path);
  return path;
}

// The heart of the parallel run: whatever the files and the answers, a run
// with several workers shows exactly what a run of one file after another
// shows, in the same order, and leaves the same bytes.
TEST(FilePreparerTest, SeveralWorkersGiveExactlyWhatOneGives) {
  const std::string good = SizedJpeg(67, 45);
  const Scenario scenarios[] = {
      {"every kind of file",
       [&](const std::string& root, RunRequest& r, TranscriptHost&) {
         Add(root, r, "a.jpg", good);
         r.files.push_back(root + "/src/missing.jpg");
         Add(root, r, "png.jpg", PngFileBytes());
         Add(root, r, "b.jpg", SizedJpeg(120, 90));
         Add(root, r, "empty.jpg", "");
         Add(root, r, "frames.jpg", WithSecondFrame(good));
         Add(root, r, "cut.jpg", CutInsideFirstScan(good));
         std::filesystem::create_directories(root + "/out/folder.jpg");
         Add(root, r, "folder.jpg", good);
         for (int i = 0; i < 6; ++i) Add(root, r, "n" + std::to_string(i) + ".jpg", SizedJpeg(20 + i));
       }},
      {"existing outputs answered yes and no",
       [&](const std::string& root, RunRequest& r, TranscriptHost& host) {
         std::filesystem::create_directories(root + "/out");
         for (int i = 0; i < 6; ++i) {
           Add(root, r, "f" + std::to_string(i) + ".jpg", SizedJpeg(30 + i));
           if (i % 2 == 0) WriteFileBytes(root + "/out/f" + std::to_string(i) + ".jpg", "old");
         }
         host.answers = {true, false, true};
       }},
      {"automatic overwrite",
       [&](const std::string& root, RunRequest& r, TranscriptHost&) {
         std::filesystem::create_directories(root + "/out");
         for (int i = 0; i < 4; ++i) {
           Add(root, r, "f" + std::to_string(i) + ".jpg", SizedJpeg(30 + i));
           WriteFileBytes(root + "/out/f" + std::to_string(i) + ".jpg", "old");
         }
         r.overwrite = true;
       }},
      {"a folder that cannot be made",
       [&](const std::string& root, RunRequest& r, TranscriptHost&) {
         WriteFileBytes(root + "/blocker", "x");
         r.outputFolder = root + "/blocker/KOVA";
         Add(root, r, "a.jpg", good);
         Add(root, r, "png.jpg", PngFileBytes());
         Add(root, r, "b.jpg", good);
       }},
      {"same name from two folders, and outputs that are later sources",
       [&](const std::string& root, RunRequest& r, TranscriptHost&) {
         Add(root, r, "one/a.jpg", SizedJpeg(10));
         Add(root, r, "two/a.jpg", SizedJpeg(20));
         // The first output replaces the third file's source before it is read.
         r.outputFolder = root + "/src/KOVA";
         Add(root, r, "c.jpg", SizedJpeg(30));
         Add(root, r, "KOVA/c.jpg", PngFileBytes());
         Add(root, r, "KOVA/a.jpg", SizedJpeg(40));
       }},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    const std::string one = RunScenario(scenario, 1);
    for (int workers : {2, 4}) EXPECT_EQ(RunScenario(scenario, workers), one) << workers << " workers";
  }
}

// A run stopped after a file leaves that file whole, touches no later file
// and prepares nothing more.
TEST(FilePreparerTest, StopLeavesLaterFilesUntouched) {
  TempDir dir;
  RunRequest request;
  request.outputFolder = dir / "out";
  request.workers = 3;
  for (int i = 0; i < 8; ++i) {
    WriteFileBytes(dir / ("s" + std::to_string(i) + ".jpg"), SizedJpeg(50 + i));
    request.files.push_back(dir / ("s" + std::to_string(i) + ".jpg"));
  }
  std::atomic<bool> stop = false;
  TranscriptHost host;
  host.onFinished = [&](int index) {
    if (index == 2) stop = true;
  };
  EXPECT_EQ(RunConversion(request, host, &stop), 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(FileExists(dir / ("out/s" + std::to_string(i) + ".jpg")), i < 3) << i;
  EXPECT_EQ(host.ticks, 18);
}

// Ahead of the committer, a file starts only when its picture fits beside
// the others; when nothing more fits, the files are prepared one at a time
// and every one still succeeds.
TEST(FilePreparerTest, FilesAheadWaitForMemoryAndTheNeededOneNeverWaits) {
  TempDir dir;
  std::vector<std::string> sources;
  for (int i = 0; i < 5; ++i) {
    WriteFileBytes(dir / ("s" + std::to_string(i) + ".jpg"), SizedJpeg(200, 100));
    sources.push_back(dir / ("s" + std::to_string(i) + ".jpg"));
  }
  FilePreparer::Options options;
  options.workers = 4;
  options.availableMemory = [] { return std::uint64_t(1); };  // nothing fits beside anything
  FilePreparer preparer(sources, options);
  preparer.Start();
  for (int i = 0; i < 5; ++i) {
    PreparedFile prepared = preparer.Take(i);
    EXPECT_FALSE(prepared.failed) << i << prepared.cause;
    EXPECT_EQ(prepared.pixels, 200u * 100u);
  }
}

// A file that fails for lack of memory while others were being prepared is
// prepared again alone, so that it fails only where one file after another
// would fail too.
TEST(FilePreparerTest, OutOfMemoryBesideOthersIsPreparedAgainAlone) {
  TempDir dir;
  std::vector<std::string> sources;
  for (int i = 0; i < 6; ++i) {
    // Every other picture is too large for the codec's limit below.
    WriteFileBytes(dir / ("s" + std::to_string(i) + ".jpg"), i % 2 == 0 ? SizedJpeg(64, 64) : SizedJpeg(1024, 1024));
    sources.push_back(dir / ("s" + std::to_string(i) + ".jpg"));
  }
  SetJpegMemoryLimit(1u << 20);
  FilePreparer::Options options;
  options.workers = 3;
  // The look-ahead sees room for every picture; the codec's limit does not.
  options.availableMemory = [] { return UINT64_MAX; };
  FilePreparer preparer(sources, options);
  preparer.Start();
  for (int i = 0; i < 6; ++i) {
    PreparedFile prepared = preparer.Take(i);
    EXPECT_EQ(prepared.failed, i % 2 == 1) << i;
    if (prepared.failed) {
      EXPECT_TRUE(prepared.outOfMemory);
      EXPECT_EQ(prepared.failedStage, RunStage::Decode);
    }
  }
  preparer.Stop();
  SetJpegMemoryLimit(0);
}

TEST(FilePreparerTest, DefaultWorkersAreTheCoresThisProcessMayUse) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(FilePreparer::DefaultWorkers(), CPU_COUNT(&set));
  EXPECT_GE(FilePreparer::DefaultWorkers(), 1);
}

}  // namespace
