// Feeds arbitrary bytes through the four steps of the re-encoding: load,
// decode, take and save to a temporary file, as the conversion run does,
// with the picture's look kept (Exif orientation, ICC profile). Every step
// may throw; none may crash, hang or write outside a buffer. The same bytes
// also go straight to the Exif reader and to the profile handling, as an
// Exif block's TIFF and as an ICC profile, so that those are reached without
// a JPEG around them.
//
// The system libjpeg carries no coverage instrumentation, so libFuzzer sees
// only this program's branches. To let it explore libjpeg's too, build
// libjpeg-turbo from its Debian source package with clang and
// -fsanitize=fuzzer-no-link,address,undefined (SIMD off) and configure the
// fuzz build with -DJPEG_LIBRARY=<that libjpeg.a> -DJPEG_INCLUDE_DIR=<its
// headers and jconfig.h>. The same holds for LittleCMS (liblcms2).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "conversion/ColourProfile.h"
#include "conversion/ExifOrientation.h"
#include "conversion/JpegImage.h"
#include "conversion/PixelOrientation.h"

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
  image.SetKeepLook(true);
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

void ExifAndProfile(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), bytes.begin(), bytes.end());
  const ExifOrientation orientation = ReadExifOrientation(app1);
  auto store = PixelStore::Create(5, 3, TPixelFormat::pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) store->Row(y)[x] = static_cast<std::uint8_t>(17 * (x + 15 * y));
  store = Oriented(*store, orientation);

  std::vector<std::uint8_t> samples(256 * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> rgb(256 * 3);
  std::vector<TPaletteEntry> palette(236);
  for (DecodedColour colour :
       {DecodedColour::Rgb, DecodedColour::Grey, DecodedColour::Cmyk, DecodedColour::InvertedCmyk}) {
    const auto conversion = ColourConversion::FromProfile(bytes, colour);
    if (conversion == nullptr) continue;
    switch (colour) {
      case DecodedColour::Rgb:
        conversion->ConvertRgb(samples.data(), 256);
        conversion->ConvertPalette(palette);
        break;
      case DecodedColour::Grey:
        conversion->ConvertPalette(palette);
        break;
      case DecodedColour::Cmyk:
      case DecodedColour::InvertedCmyk:
        conversion->ConvertCmyk(samples.data(), rgb.data(), 256);
        break;
    }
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
  ExifAndProfile({data, size});
  return 0;
}
