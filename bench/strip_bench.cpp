// pelorin-strip against plain libjpeg, side by side in one run.
//
//   strip_bench PHOTOS [ROUNDS] [SMALL_FILES]
//
// Photos: every JPEG file of PHOTOS, ROUNDS times (default 3),
// alternating, the fastest round of each side counting:
//   (a) pelorin-strip -q --overwrite -j 2 -o DIR FILES..., wall time of the
//       whole process (start, reads, decodes, encodes, temporary files,
//       fsync, renames), and its peak resident set (wait4);
//   (a1) the same with -j 1;
//   (b) plain libjpeg decode + encode in memory, one thread, the files'
//       bytes read before the clock starts (see BenchSupport.h), in a fresh
//       process as the tool is.
// The target is (a) <= 0.55 x (b) on two cores; peak memory of (a) <= 2 x
// the one-file formula of the largest file (source bytes + 2 x width x
// height x 3 + output bytes + 16 MiB).
//
// Small files: SMALL_FILES (default 5000) copies of the photos under 1 MP,
// in a scratch folder, in chunks of 500 that go through every side in turn;
// the tool with -j 1 takes their paths from standard input (-0) against (b)
// over the same files. The difference per file is the tool's overhead beyond
// the codec (target under 2 ms).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "conversion/JpegCodec.h"

namespace {

struct ToolRun {
  double milliseconds = 0;
  double cpuMilliseconds = 0;  // user + system
  long peakKib = 0;
  int exitCode = -1;
};

double CpuMilliseconds(const timeval& user, const timeval& system) {
  return (user.tv_sec + system.tv_sec) * 1e3 + (user.tv_usec + system.tv_usec) / 1e3;
}

// The CPU time of this process so far (the plain side runs on one thread).
double ProcessCpuMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Helper mode: runs the tool with args, standard input from inputFile and
// standard output to /dev/null, then prints its wall time, CPU time, peak
// resident set and exit code. The helper is a small fresh process: a child's
// peak resident set counts the memory of the process it was spawned from,
// which would be this benchmark's photos.
int MeasureTool(const char* inputFile, int argc, char** argv) {
  std::vector<char*> args{const_cast<char*>(PELORIN_STRIP_EXECUTABLE)};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child;
  const int spawned = posix_spawn(&child, PELORIN_STRIP_EXECUTABLE, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return 1;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::printf("%f %f %ld %d\n", MillisecondsSince(start), CpuMilliseconds(usage.ru_utime, usage.ru_stime),
              usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

// Plain mode: reads the files named NUL-separated in listFile, then times
// plain libjpeg over their bytes in memory; prints as MeasureTool does. A
// fresh process like the tool's, so that neither side finds a heap warmed by
// the other's pictures.
int MeasurePlain(const char* listFile) {
  std::vector<std::string> sources;
  const std::string list = ReadFile(listFile);
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) sources.push_back(ReadFile(list.substr(start, end - start)));
  }
  const auto start = Clock::now();
  const double startCpu = ProcessCpuMilliseconds();
  for (const std::string& source : sources) PlainReencode(source);
  std::printf("%f %f 0 0\n", MillisecondsSince(start), ProcessCpuMilliseconds() - startCpu);
  return 0;
}

ToolRun ParseRun(const std::string& text) {
  ToolRun run;
  if (std::sscanf(text.c_str(), "%lf %lf %ld %d", &run.milliseconds, &run.cpuMilliseconds, &run.peakKib,
                  &run.exitCode) != 4)
    run.exitCode = -1;
  return run;
}

// The tool with args through the helper, standard input from inputFile.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& inputFile = "/dev/null") {
  std::vector<std::string> helper = {"--measure", inputFile};
  helper.insert(helper.end(), args.begin(), args.end());
  return ParseRun(RunSelf(helper));
}

// Plain libjpeg over the files named in listFile, through the helper.
ToolRun RunPlain(const std::string& listFile) { return ParseRun(RunSelf({"--plain", listFile})); }

struct Photo {
  std::string path;
  std::string bytes;
  int width = 0;
  int height = 0;
  double Megapixels() const { return double(width) * height / 1e6; }
};

double Mib(double bytes) { return bytes / (1024.0 * 1024.0); }

void BenchPhotos(const std::vector<Photo>& photos, const std::string& scratch, int rounds) {
  std::vector<std::string> paths;
  double megapixels = 0;
  for (const Photo& p : photos) {
    paths.push_back(p.path);
    megapixels += p.Megapixels();
  }
  const std::string out = scratch + "/out";
  const std::string list = scratch + "/photos.list";
  {
    std::ofstream names(list, std::ios::binary);
    for (const std::string& path : paths) names << path << '\0';
  }
  // Outputs on the scratch disk (with each file's fsync), and on /dev/shm
  // where fsync costs nothing, which shows how much of the time is the disk's.
  const std::string memory = ScratchFolder("/dev/shm");
  struct Variant {
    const char* label;
    int jobs;
    std::string out;
    ToolRun best{1e300};
    long peakKib = 0;
  };
  std::vector<Variant> variants = {{"(a) pelorin-strip -j 2", 2, out}, {"(a1) pelorin-strip -j 1", 1, out}};
  if (!memory.empty()) {
    variants.push_back({"(a) -j 2, outputs in /dev/shm", 2, memory});
    variants.push_back({"(a1) -j 1, outputs in /dev/shm", 1, memory});
  }
  double plainBest = 1e300;
  for (int round = 0; round < rounds; ++round) {
    plainBest = std::min(plainBest, RunPlain(list).milliseconds);
    for (Variant& v : variants) {
      std::vector<std::string> args = {"-q", "--overwrite", "-j", std::to_string(v.jobs), "-o", v.out};
      args.insert(args.end(), paths.begin(), paths.end());
      const ToolRun run = RunTool(args);
      if (run.exitCode != 0) std::fprintf(stderr, "%s exited with %d\n", v.label, run.exitCode);
      if (run.milliseconds < v.best.milliseconds) v.best = run;
      v.peakKib = std::max(v.peakKib, run.peakKib);
    }
  }
  // The one-file formula, from the outputs the tool wrote.
  double largestFormula = 0;
  for (const Photo& p : photos) {
    const double output = double(std::filesystem::file_size(out + "/" + std::filesystem::path(p.path).filename().string()));
    largestFormula = std::max(largestFormula, Mib(double(p.bytes.size()) + 2.0 * p.width * p.height * 3 + output) + 16);
  }
  std::filesystem::remove_all(out);
  if (!memory.empty()) std::filesystem::remove_all(memory);
  const ToolRun idle = RunTool({"-q", "-0", "-o", out});

  std::printf("photos: %zu files, %.1f MP, best of %d rounds\n", photos.size(), megapixels, rounds);
  std::printf("  %-32s %8.0f ms  %6.2f ms/MP\n", "(b) plain libjpeg, 1 thread", plainBest, plainBest / megapixels);
  for (const Variant& v : variants)
    std::printf("  %-32s %8.0f ms  %6.2f ms/MP  / (b) %.3f  peak %6.1f MiB\n", v.label, v.best.milliseconds,
                v.best.milliseconds / megapixels, v.best.milliseconds / plainBest, v.peakKib / 1024.0);
  const Variant& two = variants.front();
  std::printf("  target (a)/(b) <= 0.55: %s\n", two.best.milliseconds / plainBest <= 0.55 ? "met" : "not met");
  std::printf("  one-file formula, largest file %.1f MiB; 2 x that %.1f MiB: peak of (a) %s\n", largestFormula,
              2 * largestFormula, two.peakKib / 1024.0 <= 2 * largestFormula ? "within" : "over");
  std::printf("  resident set of the tool with no file: %.1f MiB\n", idle.peakKib / 1024.0);
}

void BenchSmallFiles(const std::vector<Photo>& photos, const std::string& scratch, int count) {
  std::vector<const Photo*> small;
  for (const Photo& p : photos)
    if (p.Megapixels() < 1.0) small.push_back(&p);
  if (small.empty()) {
    std::printf("small files: no photo under 1 MP in the folder\n");
    return;
  }
  // The files go in chunks, each chunk through every side in turn, so that
  // a change of load on the machine meets all sides alike.
  constexpr int kChunk = 500;
  const std::string folder = scratch + "/small";
  std::filesystem::create_directories(folder);
  std::vector<std::string> lists;
  double megapixels = 0;
  for (int i = 0; i < count; ++i) {
    if (i % kChunk == 0) lists.push_back(scratch + "/small" + std::to_string(lists.size()) + ".list");
    const Photo& p = *small[size_t(i) % small.size()];
    char name[32];
    std::snprintf(name, sizeof name, "/s%05d.jpg", i);
    std::ofstream(folder + name, std::ios::binary) << p.bytes;
    std::ofstream(lists.back(), std::ios::binary | std::ios::app) << folder << name << '\0';
    megapixels += p.Megapixels();
  }
  sync();

  double plain = 0, one = 0, two = 0, plainCpu = 0, oneCpu = 0;
  std::vector<double> overheads;  // per file, of each chunk on disk
  bool failed = false;
  for (size_t c = 0; c < lists.size(); ++c) {
    const int first = int(c) * kChunk, files = std::min(kChunk, count - first);
    const ToolRun plainRun = RunPlain(lists[c]);
    const double chunkPlain = plainRun.milliseconds;
    plainCpu += plainRun.cpuMilliseconds;
    const ToolRun disk = RunTool({"-q", "-j", "1", "-0", "-o", scratch + "/small-out"}, lists[c]);
    const ToolRun parallel = RunTool({"-q", "-j", "2", "-0", "-o", scratch + "/small-out2"}, lists[c]);
    failed = failed || disk.exitCode != 0 || parallel.exitCode != 0;
    plain += chunkPlain;
    one += disk.milliseconds;
    oneCpu += disk.cpuMilliseconds;
    two += parallel.milliseconds;
    overheads.push_back((disk.milliseconds - chunkPlain) / files);
  }
  std::sort(overheads.begin(), overheads.end());
  const double median = overheads[overheads.size() / 2];

  std::printf("small files: %d files, %.2f MP each on average, in chunks of %d%s\n", count, megapixels / count,
              kChunk, failed ? "  (a run failed)" : "");
  std::printf("  (b) plain libjpeg, 1 thread, in memory  %8.0f ms  %6.3f ms/file  CPU %6.3f ms/file\n", plain,
              plain / count, plainCpu / count);
  std::printf("  (a1) pelorin-strip -j 1 -0              %8.0f ms  %6.3f ms/file  CPU %6.3f ms/file"
              "  overhead %.3f ms/file (median of the chunks %.3f), in CPU %.3f ms/file\n",
              one, one / count, oneCpu / count, (one - plain) / count, median, (oneCpu - plainCpu) / count);
  std::printf("  (a) pelorin-strip -j 2 -0               %8.0f ms  %6.3f ms/file  (a)/(b) %.3f\n", two, two / count,
              two / plain);
  std::printf("  target: overhead under 2 ms per file: %s\n", (one - plain) / count < 2.0 ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return MeasureTool(argv[2], argc - 3, argv + 3);
  if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) return MeasurePlain(argv[2]);
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s PHOTOS [ROUNDS] [SMALL_FILES]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3;
  const int smallFiles = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5000;

  std::vector<Photo> photos;
  for (const std::string& name : JpegNamesIn(folder)) {
    Photo p;
    p.path = folder + "/" + name;
    p.bytes = ReadFile(p.path);
    const JpegHeader header =
        ReadJpegHeader(reinterpret_cast<const std::uint8_t*>(p.bytes.data()), p.bytes.size());
    p.width = header.width;
    p.height = header.height;
    photos.push_back(std::move(p));
  }
  if (photos.empty()) return 1;
  const std::string scratch = ScratchFolder();
  if (scratch.empty()) return 1;
  BenchPhotos(photos, scratch, rounds);
  BenchSmallFiles(photos, scratch, smallFiles);
  std::filesystem::remove_all(scratch);
  return 0;
}
