#pragma once
// The host of pelorin-strip's run: it answers the overwrite question with no
// (existing outputs are skipped unless --overwrite), and tells every file in
// the order of the selection, the files settled before the run among them:
// a message line on standard error for a failed or skipped file, a JSON line
// with --json, and the progress line on a terminal.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/FileReport.h"
#include "cli/FileSelection.h"
#include "cli/ProgressLine.h"
#include "conversion/ConversionRun.h"

struct ReportChannels {
  std::FILE* out = stdout;  // the JSON lines
  std::FILE* err = stderr;  // the messages and the progress line
  bool json = false;
  bool progress = false;
};

class StripHost : public RunHost {
 public:
  // runFiles: the index in plan of each file of the run, in run order. A
  // failed write to out sets stop, since nobody reads the results any more.
  StripHost(const std::vector<PlannedFile>& plan, std::vector<size_t> runFiles, ReportChannels channels,
            std::atomic<bool>& stop);

  // Tells the settled files before the run's first.
  void Begin();
  // Tells the settled files after the last file the run finished (all of
  // them, unless the run was stopped) and ends the progress line.
  void Finish(bool stopped);

  bool ConfirmOverwrite(int index, const std::string& output) override;
  void StageFailed(const StageFailure& failure) override;
  void OverwriteDeclined(int index, const std::string& output) override;
  void Tick() override;
  void FileFinished(int index, const FileSummary& summary) override;

  int FailedOrSkipped() const { return failedOrSkipped_; }
  // Files of the run it did not reach.
  int Untouched() const { return int(runFiles_.size()) - finished_; }
  bool OutputLost() const { return outputLost_; }
  int OutputError() const { return outputError_; }  // errno of the failed write

 private:
  void TellSettledBefore(size_t planIndex);
  void Tell(const FileReport& report);
  void DrawProgress(bool force);
  void ClearProgress();

  const std::vector<PlannedFile>& plan_;
  std::vector<size_t> runFiles_;
  ReportChannels channels_;
  std::atomic<bool>& stop_;
  std::optional<ProgressLine> progress_;
  bool progressShown_ = false;
  size_t nextPlan_ = 0;  // the first file of the plan not yet told
  std::optional<FileReport> pending_;  // what the run said of the file it is on
  int finished_ = 0;
  int failedOrSkipped_ = 0;
  bool outputLost_ = false;
  int outputError_ = 0;
};
