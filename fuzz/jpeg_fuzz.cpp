// Feeds arbitrary bytes through the four steps of the re-encoding: load,
// decode, take and save to a temporary file, as the conversion run does.
// Every step may throw; none may crash, hang or write outside a buffer.
//
// The system libjpeg carries no coverage instrumentation, so libFuzzer sees
// only this program's branches. To let it explore libjpeg's too, build
// libjpeg-turbo from its Debian source package with clang and
// -fsanitize=fuzzer-no-link,address,undefined (SIMD off) and configure the
// fuzz build with -DJPEG_LIBRARY=<that libjpeg.a> -DJPEG_INCLUDE_DIR=<its
// headers and jconfig.h>.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion/JpegImage.h"

namespace {

// The harness skips pictures above this size, so that a 65500 x 65500
// header does not spend the fuzzer's time and memory on one input; the
// program itself has no such limit.
constexpr std::uint64_t kMaxPixels = 1u << 18;
// Small pictures are also decoded with palette output on.
constexpr std::uint64_t kMaxPalettePixels = 1u << 14;

std::string folder;

void RemoveFolder() {
  unlink((folder + "/in.jpg").c_str());
  unlink((folder + "/out.jpg").c_str());
  rmdir(folder.c_str());
}

const std::string& Folder() {
  if (folder.empty()) {
    // On tmpfs where there is one: every save flushes its file to disk.
    char shm[] = "/dev/shm/pelorin-jpeg-fuzz-XXXXXX";
    char tmp[] = "/tmp/pelorin-jpeg-fuzz-XXXXXX";
    char* pattern = mkdtemp(shm) != nullptr ? shm : mkdtemp(tmp);
    if (pattern == nullptr) abort();
    folder = pattern;
    atexit(RemoveFolder);
  }
  return folder;
}

void FourSteps(const std::string& in, const std::string& out, bool paletteOutput) {
  SetPaletteOutputDefault(paletteOutput);
  TJPEGImage image;
  TBitmap bitmap;
  try {
    image.LoadFromFile(in);
  } catch (...) {
    return;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(image.Width()) * static_cast<std::uint64_t>(image.Height());
  if (pixels > kMaxPixels || (paletteOutput && pixels > kMaxPalettePixels)) return;
  try {
    bitmap.Assign(image);
  } catch (...) {
    return;
  }
  try {
    image.Assign(bitmap);
  } catch (...) {
    return;
  }
  try {
    image.SaveToFile(out);
  } catch (...) {
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = Folder() + "/in.jpg";
  const std::string out = Folder() + "/out.jpg";
  FILE* file = std::fopen(in.c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
  FourSteps(in, out, false);
  FourSteps(in, out, true);
  return 0;
}
