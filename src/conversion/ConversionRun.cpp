/*
 * Runs the conversion in two halves: PrepareFile does the image steps into memory and touches no
 * output, then CommitFile acts on the outside for one file. CommitFile reports each failure
 * PrepareFile recorded only when the run reaches that stage. RunConversion drives both on the
 * calling thread, taking files from a FilePreparer in list order and committing each in turn.
 * Every path through CommitFile makes six host ticks before FileFinished, so progress moves evenly
 * whatever becomes of a file.
 */
#include "conversion/ConversionRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "conversion/FilePreparer.h"
#include "conversion/JpegCodec.h"
#include "conversion/JpegImage.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

std::uint32_t ProgressStepFor(int itemCount) {
  // The product is taken in 64 bits so a large count cannot overflow. For one file, 0x64000000 / 6
  // truncates, so six steps add up to just under full scale. A count of zero or less gives 0
  // instead of dividing by zero.
  const std::int64_t ticks = std::int64_t(itemCount) * kTicksPerFile;
  return ticks > 0 ? std::uint32_t(std::int64_t(kProgressFullScale) / ticks) : 0;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OutputPathOf(const std::string& folder, const std::string& source) {
  return folder + "/" + FileNameOf(source);
}

namespace {

// Something other than a folder stands at the path: a file, or a link, which
// the save would replace (it never writes through one).
bool IsFile(const std::string& path) {
  // lstat does not follow a link, so a link, even one to a folder, counts here as a file.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

const StageReport& ReportOf(RunStage stage) {
  static constexpr StageReport kLoad{
      "018", "\n上記ファイルを開けませんでした。\n次のファイルから実行を再開します。",
      "エラーコード：018　　LoadFromFile 例外"};
  static constexpr StageReport kFolder{
      "019", "\n上記パスを作成できませんでした。\n次のファイルから実行を再開します。",
      "エラーコード：019　　ForceDirectories 失敗"};
  static constexpr StageReport kDecode{
      "020", "\n上記ファイルのコンバートに失敗しました。\n次のファイルから実行を再開します。",
      "エラーコード：020　　TBitmap への Assign 例外"};
  static constexpr StageReport kTake{
      "021", "\n上記ファイルのコンバートに失敗しました。\n次のファイルから実行を再開します。",
      "エラーコード：021　　TJPEGImage への Assign 例外"};
  static constexpr StageReport kSave{
      "022", "\n上記ファイルの保存に失敗しました。\n次のファイルから実行を再開します。",
      "エラーコード：022　　SaveToFile 例外"};
  switch (stage) {
    case RunStage::Load: return kLoad;
    case RunStage::Folder: return kFolder;
    case RunStage::Decode: return kDecode;
    case RunStage::Take: return kTake;
    case RunStage::Save: return kSave;
  }
  // Reached only for a value outside the five enumerators, which then gets the Load report.
  return kLoad;
}

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs one image step; any exception fails the file at that stage, and only
// its cause is kept.
template <typename Step>
bool Attempt(PreparedFile& prepared, RunStage stage, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    prepared.cause = CauseOf(e);
    prepared.outOfMemory = IsOutOfMemoryFailure(e);
  } catch (...) {
    prepared.cause = "unknown exception";
  }
  prepared.failed = true;
  prepared.failedStage = stage;
  return false;
}

}  // namespace

PreparedFile PrepareFile(const std::string& source, TJPEGImage& image, TBitmap& bitmap,
                         const PrepareOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  PreparedFile prepared;
  // The last file's picture is of no use to this one; holding it through
  // the next decode would double the peak memory.
  bitmap.FreeImage();
  image.SetKeepLook(options.keepLook);
  // A failed load returns at once, so beforeDecode is never called for it.
  if (!Attempt(prepared, RunStage::Load, [&] { image.LoadFromFile(source); })) {
    prepared.milliseconds = MillisecondsSince(start);
    return prepared;
  }
  if (options.beforeDecode) options.beforeDecode(image.Width(), image.Height(), image.CompressedData().size());
  if (Attempt(prepared, RunStage::Decode, [&] { bitmap.Assign(image); })) {
    // The pixel count is kept even when the take or the encode fails afterwards.
    prepared.pixels = std::uint64_t(bitmap.Width()) * std::uint64_t(bitmap.Height());
    // The && runs the encode only after a successful take. The bitmap is freed here only when both
    // succeed; otherwise the FreeImage at the start of the next file frees it.
    if (Attempt(prepared, RunStage::Take, [&] { image.Assign(bitmap); }) &&
        Attempt(prepared, RunStage::Save, [&] { prepared.output = image.TakeCompressedData(); }))
      bitmap.FreeImage();
  }
  prepared.milliseconds = MillisecondsSince(start);
  return prepared;
}

void CommitFile(const RunRequest& request, int index, PreparedFile prepared, RunHost& host) {
  const std::string& source = request.files[size_t(index)];
  // Failed stays the outcome unless the overwrite is declined or the write completes.
  FileSummary summary{FileOutcome::Failed, prepared.pixels, prepared.milliseconds};
  // Counted down by each tick so that giveUp makes exactly the ticks still owed.
  int ticksLeft = kTicksPerFile;
  auto tick = [&] {
    host.Tick();
    --ticksLeft;
  };
  // A file given up still moves the progress by all of its ticks.
  auto giveUp = [&] {
    while (ticksLeft > 0) tick();
    host.FileFinished(index, summary);
  };
  auto fail = [&](RunStage stage, const std::string& head, std::string cause) {
    host.StageFailed({stage, index, head, std::move(cause)});
    giveUp();
  };
  // Reports a failure of the image steps once the run reaches its stage.
  auto failedAt = [&](RunStage stage, const std::string& head) {
    if (!prepared.failed || prepared.failedStage != stage) return false;
    fail(stage, head, prepared.cause);
    return true;
  };

  // A failed load is reported before the first tick, so giveUp makes all six.
  if (failedAt(RunStage::Load, source)) return;
  tick();

  const std::string& folder = request.FolderFor(index);
  if (!ForceDirectories(folder)) {
    // errno is read straight after the failed call, before anything else can change it.
    fail(RunStage::Folder, folder, ErrnoText(errno));
    return;
  }
  tick();

  const std::string output = OutputPathOf(folder, source);
  // The question comes before any decode or take failure is reported, so a file that failed to
  // decode can still be asked about. The host is asked only when something other than a folder
  // stands at the path and automatic overwrite is off.
  if (IsFile(output) && !request.overwrite && !host.ConfirmOverwrite(index, output)) {
    host.OverwriteDeclined(index, output);
    summary.outcome = FileOutcome::Declined;
    giveUp();
    return;
  }
  tick();

  if (failedAt(RunStage::Decode, source)) return;
  tick();
  if (failedAt(RunStage::Take, source)) return;
  tick();
  // A failed encode is reported with the output as its head, like a failed write.
  if (failedAt(RunStage::Save, output)) return;
  // Only the write is timed here; it is added to the preparation time below.
  const auto start = std::chrono::steady_clock::now();
  try {
    // With replaceWhole, writing into the existing file in place is refused.
    ReplaceFileContents(output, prepared.output.View(), LinkAtPath::Replace,
                        request.replaceWhole ? InPlaceWrite::Refused : InPlaceWrite::Allowed);
  } catch (const std::exception& e) {
    fail(RunStage::Save, output, CauseOf(e));
    return;
  }
  summary.milliseconds += MillisecondsSince(start);
  summary.outcome = FileOutcome::Written;
  tick();
  host.FileFinished(index, summary);
}

int RunConversion(const RunRequest& request, RunHost& host, const std::atomic<bool>* stop) {
  // When this function returns, the preparer's destructor stops and joins its workers, including
  // after an early stop.
  FilePreparer preparer(request);
  preparer.Start();
  int committed = 0;
  for (int i = 0; i < int(request.files.size()); ++i) {
    // The stop flag is checked only between files, so a file already being committed is always
    // finished.
    if (stop != nullptr && stop->load()) break;
    // Take blocks until file i is prepared and settled.
    CommitFile(request, i, preparer.Take(i), host);
    ++committed;
  }
  return committed;
}
