#pragma once
// The conversion run without a window: every listed file, in list order, is
// loaded, decoded, taken as a new picture and saved into its output folder.
// Whoever drives the run (the window, the command-line tool, a test) is its
// host: the run asks the host the overwrite question and tells it of every
// failed stage, every file skipped after that question and every tick of
// progress. Each file advances the progress by six ticks, whatever becomes
// of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/JpegCodec.h"

class TBitmap;
class TJPEGImage;

inline constexpr int kTicksPerFile = 6;
// 100 in 8.24 fixed point.
inline constexpr std::uint32_t kProgressFullScale = 0x64000000;

// The progress added per tick for a run over itemCount files: full scale
// divided by the number of ticks, truncated, so the bar ends just below 100.
std::uint32_t ProgressStepFor(int itemCount);

// The text after the last "/" (the whole text without one).
std::string FileNameOf(const std::string& path);

// folder + "/" + the file name of source: the "/" is added even when folder
// ends in one ("/" gives "//a.jpg").
std::string OutputPathOf(const std::string& folder, const std::string& source);

// The stages of one file, in the order they run. Load, decode, take and save
// are the four image steps; the folder stage makes the output folder.
enum class RunStage { Load, Folder, Decode, Take, Save };

// How a failed stage is reported: its code, the fixed lines after the head
// (a path alone on the first line) and the caption naming the code.
struct StageReport {
  const char* code;
  const char* tail;
  const char* caption;
};
const StageReport& ReportOf(RunStage stage);

struct StageFailure {
  RunStage stage;
  int index;          // of the file in the request
  std::string head;   // the path the report names: the source, the folder or the output
  std::string cause;  // why, in words (the system's or libjpeg's text)
};

// What became of one file, told once its six ticks are made.
enum class FileOutcome { Written, Failed, Declined };

struct FileSummary {
  FileOutcome outcome = FileOutcome::Written;
  std::uint64_t pixels = 0;  // of the decoded picture; 0 when it was not decoded
  double milliseconds = 0;   // spent on the file: its preparation and its save
};

class RunHost {
 public:
  virtual ~RunHost() = default;
  // The output file exists and automatic overwrite is off: true replaces it.
  virtual bool ConfirmOverwrite(int index, const std::string& output) = 0;
  // A stage failed; the file is given up and the run goes on with the next.
  virtual void StageFailed(const StageFailure& failure) = 0;
  // The file was given up because the answer to the question was no.
  virtual void OverwriteDeclined(int index, const std::string& output) = 0;
  // One of the six ticks of a file.
  virtual void Tick() = 0;
  // The file is done, after its last tick.
  virtual void FileFinished(int /*index*/, const FileSummary& /*summary*/) {}
};

struct RunRequest {
  std::vector<std::string> files;  // source paths, in list order
  std::string outputFolder;        // the folder of every output, not empty...
  // ...unless each file has its own here (then as many as files, none empty).
  std::vector<std::string> outputFolders;
  bool overwrite = false;  // replace existing outputs without asking
  bool keepLook = true;    // turn the picture upright and convert its colours to sRGB
  int workers = 1;         // files prepared at once, ahead of the one being committed
  // Outputs are only ever replaced whole, never written into in place where
  // their folder takes no new file: set when the outputs are the sources.
  bool replaceWhole = false;

  const std::string& FolderFor(int index) const {
    return outputFolders.empty() ? outputFolder : outputFolders[size_t(index)];
  }
};

// What the image steps made of one file, before anything is written: the
// new JPEG stream, or the stage that failed and why. Preparing touches no
// output, so files can be prepared ahead of the one being committed.
struct PreparedFile {
  bool failed = false;
  RunStage failedStage = RunStage::Load;  // Load, Decode, Take or Save (the encoding)
  bool outOfMemory = false;               // the failure was for lack of memory
  std::string cause;
  ByteBuffer output;
  std::uint64_t pixels = 0;
  double milliseconds = 0;
};

struct PrepareOptions {
  bool keepLook = true;
  // Called between the load and the decode with the picture's size and the
  // source's size in bytes; a preparer ahead of the committer waits there
  // until the picture's memory fits.
  std::function<void(int width, int height, std::size_t sourceBytes)> beforeDecode;
};

// Loads, decodes, takes and encodes the file with the two image objects,
// which serve every file one preparer handles.
PreparedFile PrepareFile(const std::string& source, TJPEGImage& image, TBitmap& bitmap,
                         const PrepareOptions& options = {});

// The stages that act on the outside, in their order, for the file at index:
// the report of a failed load, the output folder, the overwrite question, the
// reports of a failed decode or take, and the save, with the six ticks.
void CommitFile(const RunRequest& request, int index, PreparedFile prepared, RunHost& host);

// Runs the request on the calling thread, which commits the files in list
// order. When stop becomes true the file being committed is finished and no
// later file is touched; the function returns how many files were committed.
int RunConversion(const RunRequest& request, RunHost& host, const std::atomic<bool>* stop = nullptr);
