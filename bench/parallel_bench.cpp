// The whole run over a folder of photographs, side by side in one process:
//
//   parallel_bench FOLDER [ROUNDS]
//
//   plain   plain libjpeg decode + encode of every file's bytes, in memory,
//           on one thread (the yardstick);
//   plain+  the same with the picture held as the program holds it, in huge
//           pages where the system offers them (what of the program's lead
//           comes from that alone);
//   run/N   the engine's run with N workers (1, 2, 4), file to file into a
//           scratch folder, every output replaced;
//   window  the window's run: Exec clicked on a real window (offscreen), to
//           its final box.
// Each round runs every side once, in turn; the fastest round counts.
//
// Peak memory of run/N is measured in a fresh child process per N (this
// program as `parallel_bench --peak N FOLDER OUTPUT`): the rise of VmHWM
// over the resident set before the run, against N times the largest
// one-file figure (source bytes + 2 x width x height x 3 + output bytes +
// 16 MiB).
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/Form_Main.h"
#include "conversion/ConversionRun.h"
#include "conversion/JpegCodec.h"
#include "platform/ModulePath.h"
#include "platform/WinTypes.h"
#include "platform/widgets/Application.h"

namespace {

class QuietHost : public RunHost {
 public:
  bool ConfirmOverwrite(int, const std::string&) override { return true; }
  void StageFailed(const StageFailure& failure) override {
    std::fprintf(stderr, "failed: %s %s\n", failure.head.c_str(), failure.cause.c_str());
  }
  void OverwriteDeclined(int, const std::string&) override {}
  void Tick() override {}
};

double EngineRun(const std::vector<std::string>& files, const std::string& output, int workers) {
  RunRequest request;
  request.files = files;
  request.outputFolder = output;
  request.overwrite = true;
  request.workers = workers;
  QuietHost host;
  const Clock::time_point start = Clock::now();
  RunConversion(request, host);
  return MillisecondsSince(start);
}

// The window's run: the files on its command line, a designated folder read
// from its settings file, automatic overwrite switched on through its menu.
// (The scratch executable path has no version record; its box is ignored.)
double WindowRun(const std::vector<std::string>& files, const std::string& scratch) {
  std::filesystem::create_directories(scratch + "/exe");
  SetModulePathForTesting(scratch + "/exe/pelorin");
  WriteFileText(scratch + "/exe/pelorin.ini",
                "[SETTING]\r\nSAVE_TYPE=3\r\nKOVA=0\r\nSAVE_PATH=" + scratch + "/window\r\n");
  Clock::time_point end;
  QEventLoop loop;
  Application::SetMessageBoxHook([&](const std::string& text, const std::string& caption, unsigned) {
    if (caption == "終了") {
      end = Clock::now();
      loop.quit();
    } else if (caption != "推奨しないオプションを『許可』しようとしています" && caption.find("UTL-00") == std::string::npos) {
      std::fprintf(stderr, "box: %s: %s\n", caption.c_str(), text.c_str());
    }
    return IDYES;
  });
  double elapsed = 0;
  {
    TForm_Main form(files);
    form.FirstShow();
    form.findChild<QAction*>(QStringLiteral("MenuItem_Overwrite"))->trigger();
    QApplication::processEvents();
    const Clock::time_point start = Clock::now();
    form.findChild<QPushButton*>(QStringLiteral("Button_Exec"))->click();
    loop.exec();
    elapsed = std::chrono::duration<double, std::milli>(end - start).count();
  }
  Application::SetMessageBoxHook(nullptr);
  SetModulePathForTesting({});
  return elapsed;
}

// Child mode: one run with the given workers; prints the rise of the peak
// resident set in KiB.
int MeasurePeak(int workers, const std::string& folder, const std::string& output) {
  std::vector<std::string> files;
  for (const std::string& name : JpegNamesIn(folder)) files.push_back(folder + "/" + name);
  const long before = StatusKib("VmRSS");
  ResetPeak();
  EngineRun(files, output, workers);
  std::printf("%ld\n", StatusKib("VmHWM") - before);
  return 0;
}

long SpawnPeak(int workers, const std::string& folder, const std::string& output) {
  long kib = -1;
  return std::sscanf(RunSelf({"--peak", std::to_string(workers), folder, output}).c_str(), "%ld", &kib) == 1 ? kib : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(std::atoi(argv[2]), argv[3], argv[4]);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const std::string folder = argv[1];
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;

  std::vector<std::string> files;
  std::vector<std::string> sources;
  double megapixels = 0;
  double largestFileMib = 0;
  for (const std::string& name : JpegNamesIn(folder)) {
    files.push_back(folder + "/" + name);
    sources.push_back(ReadFile(files.back()));
    const std::string& bytes = sources.back();
    const JpegHeader header = ReadJpegHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const double pixels = double(header.width) * header.height;
    megapixels += pixels / 1e6;
    const double outputBytes = double(PlainReencode(bytes));
    largestFileMib = std::max(largestFileMib, (double(bytes.size()) + 6 * pixels + outputBytes) / (1 << 20) + 16);
  }
  if (files.empty()) return 1;
  const std::string scratch = ScratchFolder();
  if (scratch.empty()) return 1;

  const int workerCounts[] = {1, 2, 4};
  double plain = 1e300, plainHuge = 1e300, window = 1e300, run[3] = {1e300, 1e300, 1e300};
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    for (const std::string& bytes : sources) PlainReencode(bytes);
    plain = std::min(plain, MillisecondsSince(start));
    start = Clock::now();
    for (const std::string& bytes : sources) PlainReencode(bytes, true);
    plainHuge = std::min(plainHuge, MillisecondsSince(start));
    for (int i = 0; i < 3; ++i)
      run[i] = std::min(run[i], EngineRun(files, scratch + "/run" + std::to_string(workerCounts[i]), workerCounts[i]));
    window = std::min(window, WindowRun(files, scratch));
  }

  // Every side must have written the same bytes.
  bool same = true;
  for (const std::string& file : files) {
    const std::string name = std::filesystem::path(file).filename();
    const std::string reference = ReadFile(scratch + "/run1/" + name);
    for (const char* side : {"/run2/", "/run4/", "/window/"}) same = same && ReadFile(scratch + side + name) == reference;
  }

  std::printf("%zu files, %.1f MP, best of %d rounds, %u cores\n\n", files.size(), megapixels, rounds,
              std::thread::hardware_concurrency());
  std::printf("%-10s %10s %8s %12s\n", "side", "ms", "ms/MP", "x plain");
  std::printf("%-10s %10.0f %8.2f %12.3f\n", "plain", plain, plain / megapixels, 1.0);
  std::printf("%-10s %10.0f %8.2f %12.3f\n", "plain+", plainHuge, plainHuge / megapixels, plainHuge / plain);
  for (int i = 0; i < 3; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "run/%d", workerCounts[i]);
    std::printf("%-10s %10.0f %8.2f %12.3f\n", label, run[i], run[i] / megapixels, run[i] / plain);
  }
  std::printf("%-10s %10.0f %8.2f %12.3f\n", "window", window, window / megapixels, window / plain);
  std::printf("\noutputs of run/1, run/2, run/4 and the window: %s\n", same ? "byte-identical" : "DIFFERENT");

  std::printf("\npeak memory (rise of VmHWM), largest one-file figure %.1f MiB:\n", largestFileMib);
  for (int workers : workerCounts) {
    const long kib = SpawnPeak(workers, folder, scratch + "/peak");
    std::printf("  run/%d  %8.1f MiB   limit %d x one file = %8.1f MiB%s\n", workers, kib / 1024.0, workers,
                workers * largestFileMib, kib / 1024.0 <= workers * largestFileMib ? "" : "  over");
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
