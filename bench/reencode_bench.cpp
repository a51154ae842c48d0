// Re-encoding speed and memory on a folder of JPEG photographs.
//
//   reencode_bench FOLDER [ROUNDS]
//   reencode_bench --look FOLDER [ROUNDS]
//
// For every JPEG file (by the program's extension rule), side by side in one process:
//   (a) the four steps through TJPEGImage / TBitmap, file to file (load,
//       decode, take, save into a scratch folder), with one image object and
//       one bitmap object for all files, as a conversion run uses them;
//   (b) plain libjpeg: decode the file's bytes from memory and encode them
//       into memory with the same parameters (accurate integer IDCT, fancy
//       upsampling, block smoothing, grey quantized to 236 levels and
//       expanded, quality 90 with baseline tables, simple progression for
//       multi-scan sources).
// Each file is timed ROUNDS times (default 3) for each side, alternating,
// and the fastest round counts.
//
// Peak memory of (a) is measured in a fresh child process per file (this
// program run as `reencode_bench --peak FILE OUTPUT`), so that heap memory
// left resident by earlier files does not hide it: the rise of the peak
// resident set (VmHWM) over the child's resident set before step 1, against
// the target source bytes + 2 x width x height x 3 + output bytes + 16 MiB.
// The child then puts the same file through the same two objects a second
// time and reports that peak too, over the same base: the steady state of a
// run over a folder of photographs of one size, where the bitmap object lets
// go of the previous picture before the next file, as the run does.
//
// With --look, the cost of keeping the picture's look: every file goes
// through the four steps as five variants, side by side in one process,
// alternating per round:
//   off       the file as it is, keepLook off: the output as before the option;
//   as is     the file as it is, keepLook on (the photographs carry no profile
//             or an sRGB one, and orientation 1: nothing to do);
//   turned    an Exif block with orientation 6 put first, keepLook on;
//   Adobe     its profile replaced by Adobe RGB, keepLook on;
//   both      orientation 6 and Adobe RGB, keepLook on.
// Ratios are against "off". Peak memory is measured per variant as above.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "conversion/ColourProfile.h"
#include "conversion/JpegFixtures.h"
#include "conversion/JpegImage.h"
#include "conversion/ProfileFixtures.h"

namespace {

// The four steps of the conversion on one file, as the run takes them; with
// marks, the milliseconds since start after each step.
void FourSteps(TJPEGImage& image, TBitmap& bitmap, const std::string& path, const std::string& output,
               Clock::time_point start = {}, double* marks = nullptr) {
  bitmap.FreeImage();  // as the conversion run does before each file
  image.LoadFromFile(path);
  if (marks != nullptr) marks[0] = MillisecondsSince(start);
  bitmap.Assign(image);
  if (marks != nullptr) marks[1] = MillisecondsSince(start);
  image.Assign(bitmap);
  if (marks != nullptr) marks[2] = MillisecondsSince(start);
  image.SaveToFile(output);
  if (marks != nullptr) marks[3] = MillisecondsSince(start);
}

// Child mode: the four steps on one file, twice, with one pair of objects.
// Prints the two rises of the peak resident set in KiB.
int MeasurePeak(const std::string& path, const std::string& output, bool keepLook) {
  TJPEGImage image;
  image.SetKeepLook(keepLook);
  TBitmap bitmap;
  const long before = StatusKib("VmRSS");
  long rise[2];
  for (long& r : rise) {
    ResetPeak();
    FourSteps(image, bitmap, path, output);
    r = StatusKib("VmHWM") - before;
  }
  unlink(output.c_str());
  std::printf("%ld %ld\n", rise[0], rise[1]);
  return 0;
}

// Runs this program in child mode and reads its two figures.
bool SpawnPeak(const std::string& path, const std::string& output, long& first, long& second,
               bool keepLook = true) {
  return std::sscanf(RunSelf({"--peak", path, output, keepLook ? "on" : "off"}).c_str(), "%ld %ld", &first,
                     &second) == 2;
}

struct FileResult {
  std::string name;
  int width = 0;
  int height = 0;
  bool progressive = false;
  std::size_t sourceBytes = 0;
  std::size_t outputBytes = 0;
  double stepsMs = 1e300;
  double plainMs = 1e300;
  double stepMs[4] = {};  // load, decode, take, save of the fastest round
  long peakRiseKib = -1;
  long secondRiseKib = -1;
  double Megapixels() const { return static_cast<double>(width) * height / 1e6; }
  double TargetMib() const {
    return (static_cast<double>(sourceBytes) + 2.0 * width * height * 3 + static_cast<double>(outputBytes)) /
               (1024.0 * 1024.0) +
           16.0;
  }
};

void PrintGroup(const char* label, const std::vector<FileResult>& results, double minMp, double maxMp) {
  double mp = 0, steps = 0, plain = 0, step[4] = {};
  int files = 0;
  for (const FileResult& r : results) {
    if (r.Megapixels() < minMp || r.Megapixels() >= maxMp) continue;
    mp += r.Megapixels();
    steps += r.stepsMs;
    plain += r.plainMs;
    for (int i = 0; i < 4; ++i) step[i] += r.stepMs[i];
    ++files;
  }
  if (files == 0) return;
  std::printf("%-18s %2d files %6.1f MP  (a) %6.2f ms/MP  (b) %6.2f ms/MP  (a)/(b) %.3f"
              "  [load %.2f decode %.2f take %.2f save %.2f ms/MP]\n",
              label, files, mp, steps / mp, plain / mp, steps / plain, step[0] / mp, step[1] / mp, step[2] / mp,
              step[3] / mp);
}


// A marker segment to put right after SOI.
std::string SegmentBytes(int marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

struct Variant {
  const char* name;
  bool keepLook;
  bool turned;
  bool adobe;
};

const Variant kVariants[] = {
    {"off", false, false, false}, {"as is", true, false, false}, {"turned", true, true, false},
    {"Adobe", true, false, true}, {"both", true, true, true},
};
constexpr int kVariantCount = sizeof kVariants / sizeof kVariants[0];

std::string VariantBytes(const std::string& source, const Variant& variant) {
  if (!variant.turned && !variant.adobe) return source;
  std::string head;
  if (variant.turned) head += SegmentBytes(JPEG_APP0 + 1, fixtures::ExifWithOrientation(6));
  std::string rest = source.substr(2);
  if (variant.adobe) {
    static const std::string adobe = fixtures::AdobeRgbProfile();
    for (const std::string& chunk : fixtures::IccChunks(adobe)) head += SegmentBytes(JPEG_APP0 + 2, chunk);
    rest = fixtures::WithoutSegments(source, JPEG_APP0 + 2).substr(2);
  }
  return source.substr(0, 2) + head + rest;
}

struct LookResult {
  std::string name;
  int width = 0;
  int height = 0;
  std::size_t sourceBytes[kVariantCount] = {};
  std::size_t outputBytes[kVariantCount] = {};
  double ms[kVariantCount];
  long peakKib[kVariantCount] = {};
  double Megapixels() const { return static_cast<double>(width) * height / 1e6; }
  double TargetMib(int v) const {
    return (static_cast<double>(sourceBytes[v]) + 2.0 * width * height * 3 + static_cast<double>(outputBytes[v])) /
               (1024.0 * 1024.0) +
           16.0;
  }
};

void PrintLookGroup(const char* label, const std::vector<LookResult>& results, double minMp, double maxMp) {
  double mp = 0, ms[kVariantCount] = {};
  int files = 0;
  for (const LookResult& r : results) {
    if (r.Megapixels() < minMp || r.Megapixels() >= maxMp) continue;
    mp += r.Megapixels();
    for (int v = 0; v < kVariantCount; ++v) ms[v] += r.ms[v];
    ++files;
  }
  if (files == 0) return;
  std::printf("%-18s %2d files %6.1f MP  off %6.2f ms/MP", label, files, mp, ms[0] / mp);
  for (int v = 1; v < kVariantCount; ++v) std::printf("  %s %.3f", kVariants[v].name, ms[v] / ms[0]);
  std::printf("\n");
}

// Milliseconds to build the Adobe RGB conversion, with the kept one evicted first.
double ConversionBuildMs() {
  const std::string adobe = fixtures::AdobeRgbProfile();
  const std::string p3 = fixtures::DisplayP3Profile();
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    ColourConversion::FromProfile({reinterpret_cast<const std::uint8_t*>(p3.data()), p3.size()}, DecodedColour::Rgb);
    const Clock::time_point start = Clock::now();
    ColourConversion::FromProfile({reinterpret_cast<const std::uint8_t*>(adobe.data()), adobe.size()},
                                  DecodedColour::Rgb);
    best = std::min(best, MillisecondsSince(start));
  }
  return best;
}

int LookMain(const std::string& folder, int rounds) {
  const std::vector<std::string> names = JpegNamesIn(folder);
  if (names.empty()) return 1;
  const std::string scratch = ScratchFolder();
  if (scratch.empty()) return 1;
  const bool peakWorks = ResetPeak();
  const double buildMs = ConversionBuildMs();

  TJPEGImage image;
  TBitmap bitmap;
  std::vector<LookResult> results;
  for (const std::string& name : names) {
    LookResult r;
    r.name = name;
    const std::string source = ReadFile(folder + "/" + name);
    std::string paths[kVariantCount];
    for (int v = 0; v < kVariantCount; ++v) {
      paths[v] = scratch + "/" + std::to_string(v) + "-" + name;
      const std::string bytes = VariantBytes(source, kVariants[v]);
      WriteFileText(paths[v], bytes);
      r.sourceBytes[v] = bytes.size();
      r.ms[v] = 1e300;
    }
    const std::string output = scratch + "/out.jpg";
    for (int round = 0; round < rounds; ++round) {
      for (int v = 0; v < kVariantCount; ++v) {
        image.SetKeepLook(kVariants[v].keepLook);
        const Clock::time_point start = Clock::now();
        FourSteps(image, bitmap, paths[v], output);
        r.ms[v] = std::min(r.ms[v], MillisecondsSince(start));
        r.outputBytes[v] = image.CompressedData().size();
        if (v == 0) {
          r.width = bitmap.Width();
          r.height = bitmap.Height();
        }
      }
    }
    for (int v = 0; v < kVariantCount; ++v) {
      long second = 0;
      if (peakWorks) SpawnPeak(paths[v], output, r.peakKib[v], second, kVariants[v].keepLook);
      unlink(paths[v].c_str());
    }
    unlink(output.c_str());
    results.push_back(r);
  }
  rmdir(scratch.c_str());

  std::printf("%-28s %11s %6s %8s", "file", "size", "MP", "off ms");
  for (int v = 1; v < kVariantCount; ++v) std::printf(" %7s", kVariants[v].name);
  std::printf("   peak MiB off/as is/turned/Adobe/both (target)\n");
  for (const LookResult& r : results) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", r.width, r.height);
    std::printf("%-28s %11s %6.2f %8.1f", r.name.c_str(), size, r.Megapixels(), r.ms[0]);
    for (int v = 1; v < kVariantCount; ++v) std::printf(" %7.3f", r.ms[v] / r.ms[0]);
    std::printf("  ");
    bool over = false;
    for (int v = 0; v < kVariantCount; ++v) {
      std::printf(" %6.1f", r.peakKib[v] / 1024.0);
      over = over || r.peakKib[v] / 1024.0 > r.TargetMib(v);
    }
    std::printf(" (%.1f)%s\n", r.TargetMib(4), over ? "  over" : "");
  }
  std::printf("\n");
  PrintLookGroup("12 MP (10-14 MP)", results, 10.0, 14.0);
  PrintLookGroup("24 MP (20-28 MP)", results, 20.0, 28.0);
  PrintLookGroup("all files", results, 0.0, 1e9);
  std::printf("building the Adobe RGB conversion (once per run and profile): %.2f ms\n", buildMs);
  if (!peakWorks) std::printf("(peak memory not measured: /proc/self/clear_refs could not be written)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
    return MeasurePeak(argv[2], argv[3], std::strcmp(argv[4], "on") == 0);
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "--look") == 0)
    return LookMain(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 3);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s [--look] FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;

  const std::vector<std::string> names = JpegNamesIn(folder);
  if (names.empty()) return 1;

  const std::string scratch = ScratchFolder();
  if (scratch.empty()) return 1;
  const bool peakWorks = ResetPeak();

  TJPEGImage image;
  TBitmap bitmap;
  std::vector<FileResult> results;
  for (const std::string& name : names) {
    FileResult r;
    r.name = name;
    const std::string path = folder + "/" + name;
    const std::string output = scratch + "/" + name;
    const std::string source = ReadFile(path);
    r.sourceBytes = source.size();
    for (int round = 0; round < rounds; ++round) {
      Clock::time_point start = Clock::now();
      PlainReencode(source);
      r.plainMs = std::min(r.plainMs, MillisecondsSince(start));

      double step[4];
      FourSteps(image, bitmap, path, output, Clock::now(), step);
      if (step[3] < r.stepsMs) {
        r.stepsMs = step[3];
        for (int i = 0; i < 4; ++i) r.stepMs[i] = step[i] - (i > 0 ? step[i - 1] : 0.0);
      }
    }
    if (peakWorks) SpawnPeak(path, output, r.peakRiseKib, r.secondRiseKib);
    r.width = bitmap.Width();
    r.height = bitmap.Height();
    r.progressive = image.ProgressiveEncoding();
    r.outputBytes = image.CompressedData().size();
    unlink(output.c_str());
    results.push_back(r);
  }
  rmdir(scratch.c_str());

  std::printf("%-28s %11s %6s %4s %8s %8s %7s %9s %9s %10s\n", "file", "size", "MP", "prog", "(a) ms", "(b) ms",
              "(a)/(b)", "peak MiB", "2nd MiB", "target MiB");
  for (const FileResult& r : results) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", r.width, r.height);
    std::printf("%-28s %11s %6.2f %4s %8.1f %8.1f %7.3f %9.1f %9.1f %10.1f%s\n", r.name.c_str(), size,
                r.Megapixels(), r.progressive ? "yes" : "no", r.stepsMs, r.plainMs, r.stepsMs / r.plainMs,
                r.peakRiseKib / 1024.0, r.secondRiseKib / 1024.0, r.TargetMib(),
                r.peakRiseKib / 1024.0 <= r.TargetMib() ? "" : "  over");
  }
  std::printf("\n");
  PrintGroup("12 MP (10-14 MP)", results, 10.0, 14.0);
  PrintGroup("24 MP (20-28 MP)", results, 20.0, 28.0);
  PrintGroup("all files", results, 0.0, 1e9);
  if (!peakWorks) std::printf("(peak memory not measured: /proc/self/clear_refs could not be written)\n");
  return 0;
}
