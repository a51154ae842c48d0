/*
 * Runs one pelorin-strip invocation. It parses the arguments, answers help and version on their
 * own, and gathers the paths from the arguments and, with nullInput, from standard input. It then
 * plans the files, hands the unsettled ones to the conversion run, and maps the outcome to an exit
 * status. StripHost reports files in plan order, so Begin must come before the run and Finish
 * after it.
 */
#include "cli/StripCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/FileSelection.h"
#include "cli/StripHost.h"
#include "conversion/ConversionRun.h"
#include "conversion/FilePreparer.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ModulePath.h"
#include "support/PrintableText.h"
#include "support/ProgramVersion.h"

namespace {

void Say(const std::string& text) { std::fputs(("pelorin-strip: " + text + "\n").c_str(), stderr); }

int UsageError(const std::string& error) {
  Say(error);
  std::fputs("Try 'pelorin-strip --help' for more information.\n", stderr);
  return kExitUsage;
}

int ShowVersion() {
  const std::string executable = ModulePath();
  const VersionReading reading = ReadProgramVersion(executable);
  if (reading.failure != VersionFailure::None) {
    Say("cannot read the version record of " + Printable(executable) +
        (reading.error != 0 ? ": " + ErrnoText(reading.error) : std::string()));
    return kExitFileNotConverted;
  }
  const ProgramVersion& v = reading.version;
  // Each 32-bit half holds two 16-bit parts, high first: 0x00020003 prints as 2.3.
  std::printf("pelorin-strip %u.%u.%u.%u\n", v.fileVersionMS >> 16, v.fileVersionMS & 0xFFFF, v.fileVersionLS >> 16,
              v.fileVersionLS & 0xFFFF);
  return kExitConverted;
}

}  // namespace

std::vector<std::string> SplitNullSeparated(std::string_view bytes) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < bytes.size()) {
    // Consecutive and trailing NULs give empty spans, which are dropped: "a\0\0b\0" yields a and
    // b.
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) paths.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

int RunStripCommand(const std::vector<std::string>& args, std::atomic<bool>& stop) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const StripOptions& options = parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitConverted;
  }
  if (options.version) return ShowVersion();

  std::vector<std::string> paths = options.paths;
  if (options.nullInput) {
    ByteBuffer bytes;
    if (!ReadToEnd(STDIN_FILENO, 0, bytes)) {
      Say("standard input: " + ErrnoText(errno));
      return kExitFileNotConverted;
    }
    for (std::string& path : SplitNullSeparated(bytes.View())) paths.push_back(std::move(path));
  }
  const SelectionRules rules{options.outputFolder, options.inPlace, options.recursive, options.overwrite};
  const std::vector<PlannedFile> plan = SelectFiles(paths, rules, &stop);
  // A stop during selection comes before any report or conversion, so nothing has been told.
  if (stop) {
    Say("interrupted before the first file");
    return kStopped;
  }

  RunRequest request;
  // runFiles maps each request entry back to its place in plan, so the host can tell run files
  // among the settled ones in plan order.
  std::vector<size_t> runFiles;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].settled) continue;
    runFiles.push_back(i);
    request.files.push_back(plan[i].source);
    request.outputFolders.push_back(plan[i].outputFolder);
  }
  // In place, every output exists: it is the source.
  request.overwrite = options.overwrite || options.inPlace;
  request.replaceWhole = options.inPlace;
  request.keepLook = !options.plain;
  request.workers = options.jobs > 0 ? options.jobs : FilePreparer::DefaultWorkers();

  ReportChannels channels;
  channels.json = options.json;
  channels.progress = !options.quiet && isatty(STDERR_FILENO) == 1;
  StripHost host(plan, std::move(runFiles), channels, stop);
  host.Begin();
  // An empty request skips the run, and Finish still tells the settled files unless stopped.
  if (!request.files.empty()) RunConversion(request, host, &stop);
  host.Finish(stop);

  // A lost standard output takes precedence over the stop it caused, because the host sets stop
  // when a JSON line fails. This check must therefore come before the stop check.
  if (host.OutputLost()) {
    Say("standard output: " + ErrnoText(host.OutputError()));
    return kExitFileNotConverted;
  }
  if (stop) {
    Say("interrupted: " + std::to_string(host.Untouched()) + " more files not converted");
    return kStopped;
  }
  return host.FailedOrSkipped() > 0 ? kExitFileNotConverted : kExitConverted;
}
