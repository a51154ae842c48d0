/*
 * Tells every file in plan order. The settled ones come from plan_, and the run's own are reached
 * through runFiles_. nextPlan_ marks the first entry not yet told, and each finished run file
 * first tells the settled entries before it. A stage failure or declined overwrite waits in
 * pending_ until the run finishes that file. Tell writes each report to the error channel, the
 * JSON stream, or both.
 */
#include "cli/StripHost.h"

#include <cerrno>
#include <utility>

StripHost::StripHost(const std::vector<PlannedFile>& plan, std::vector<size_t> runFiles, ReportChannels channels,
                     std::atomic<bool>& stop)
    : plan_(plan), runFiles_(std::move(runFiles)), channels_(channels), stop_(stop) {
  if (channels_.progress) {
    std::uint64_t bytes = 0;
    // The time left counts run files only; settled files take no work.
    for (const size_t i : runFiles_) bytes += plan_[i].sourceBytes;
    progress_.emplace(int(runFiles_.size()), bytes, ProgressLine::Clock::now());
  }
}

void StripHost::Begin() {
  // With no run files, every settled file is told here and Finish finds nothing left.
  TellSettledBefore(runFiles_.empty() ? plan_.size() : runFiles_.front());
  DrawProgress(true);
}

void StripHost::Finish(bool stopped) {
  // After a stop, settled files past the last finished one stay untold, like the run files never
  // reached.
  if (!stopped) TellSettledBefore(plan_.size());
  if (progressShown_) {
    DrawProgress(true);
    std::fputc('\n', channels_.err);
    progressShown_ = false;
  }
}

bool StripHost::ConfirmOverwrite(int, const std::string&) { return false; }

void StripHost::StageFailed(const StageFailure& failure) {
  const PlannedFile& file = plan_[runFiles_[size_t(failure.index)]];
  const RunStage stage = failure.stage;
  // A failed save names the output as the selection told it.
  pending_ = FileReport{file.source, file.output, FileStatus::Failed, ReportOf(stage).code,
                        stage == RunStage::Save ? file.output : failure.head, failure.cause};
}

void StripHost::OverwriteDeclined(int index, const std::string&) {
  const PlannedFile& file = plan_[runFiles_[size_t(index)]];
  // The output appeared after the selection looked.
  pending_ = FileReport{file.source, file.output, FileStatus::Skipped, kSkipCode, file.source, file.output + " exists"};
}

void StripHost::Tick() { DrawProgress(false); }

void StripHost::FileFinished(int index, const FileSummary& summary) {
  const size_t planIndex = runFiles_[size_t(index)];
  const PlannedFile& file = plan_[planIndex];
  TellSettledBefore(planIndex);
  // Without a pending failure or skip, the file counts as converted.
  FileReport report = pending_ ? std::move(*pending_) : FileReport{file.source, file.output, FileStatus::Ok, {}, {}, {}};
  pending_.reset();
  report.milliseconds = summary.milliseconds;
  ++finished_;
  if (progress_) progress_->FileDone(file.sourceBytes, summary.pixels);
  Tell(report);
  // The file itself is now told, so telling resumes just after it.
  nextPlan_ = planIndex + 1;
  DrawProgress(false);
}

void StripHost::TellSettledBefore(size_t planIndex) {
  for (; nextPlan_ < planIndex; ++nextPlan_) {
    const PlannedFile& file = plan_[nextPlan_];
    if (file.settled) Tell({file.source, file.output, file.status, file.code, file.head, file.message, 0});
  }
}

void StripHost::Tell(const FileReport& report) {
  if (report.status != FileStatus::Ok) {
    ++failedOrSkipped_;
    // The progress line is wiped so the message starts on a clean line; the next draw restores it.
    ClearProgress();
    const std::string line = MessageLine(report);
    std::fwrite(line.data(), 1, line.size(), channels_.err);
  }
  if (channels_.json && !outputLost_) {
    const std::string line = JsonLine(report);
    // Flushed per line: a reader of the pipe sees each file as it is done.
    if (std::fwrite(line.data(), 1, line.size(), channels_.out) != line.size() || std::fflush(channels_.out) != 0) {
      outputLost_ = true;
      outputError_ = errno;
      // Setting stop ends the run, and outputLost_ keeps further JSON lines from being attempted.
      stop_ = true;
    }
  }
}

void StripHost::DrawProgress(bool force) {
  if (!progress_) return;
  const auto now = ProgressLine::Clock::now();
  const std::optional<std::string> text = progress_->Due(now, force);
  if (!text) return;
  // \r returns to the line's start, and \033[K erases whatever a longer earlier text left.
  const std::string line = "\r" + *text + "\033[K";
  std::fwrite(line.data(), 1, line.size(), channels_.err);
  progressShown_ = true;
}

void StripHost::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", channels_.err);
  progressShown_ = false;
}
