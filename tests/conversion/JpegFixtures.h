#pragma once
// Test JPEGs made in code with libjpeg, hand-made damage to them, and a
// plain-libjpeg reference decoder and encoder to hold the program's output
// against. Errors inside libjpeg abort: fixtures are always valid to make.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

#include "conversion/JpegCodec.h"

namespace fixtures {

// Interleaved samples, `components` per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  int components = 3;
  std::vector<std::uint8_t> samples;
};

// Smooth gradients with a few hard edges: content a JPEG codec handles like
// a photograph (high PSNR at quality 90) while colour errors still show.
Picture MakePicture(int width, int height, int components);
// Every pixel the same: red, green, blue for 3 components, the inks
// c, m, y, k for 4 (see CmykInks), the grey level for 1.
Picture FlatPicture(int width, int height, std::vector<std::uint8_t> sample);
// The inks of an RGB colour with no black ink; inverted gives them as Adobe's
// programs store them (255 - ink).
std::vector<std::uint8_t> CmykInks(std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool inverted);

struct JpegOptions {
  int width = 67;   // not a multiple of the MCU size on purpose
  int height = 45;
  int components = 3;  // input components: 1 grey, 3 RGB, 4 CMYK, other: unknown
  std::optional<J_COLOR_SPACE> colorSpace;  // jpeg_set_colorspace after the defaults
  std::optional<bool> jfif;                  // overrides write_JFIF_header
  std::optional<bool> adobe;                 // overrides write_Adobe_marker
  int densityUnit = 0;
  int xDensity = 1;
  int yDensity = 1;
  bool sampling1x1 = false;
  bool progressive = false;
  std::vector<jpeg_scan_info> scans;  // a scan script of its own, if not empty
  bool arithmetic = false;
  int quality = 85;
  std::vector<std::pair<int, std::string>> markers;  // written after the file header
  const Picture* picture = nullptr;                  // else MakePicture
};

std::string MakeJpeg(const JpegOptions& options);
// A small colour picture of that size, with an Exif block (and thumbnail) on request.
std::string SizedJpeg(int width = 67, int height = 45, bool withExif = false);

// Scan scripts: one scan per component (sequential), and a progressive
// script for one component with levels + 1 scans per AC coefficient, that is
// 63 * (levels + 1) + 1 scans in all.
std::vector<jpeg_scan_info> SeparateComponentScans(int components);
std::vector<jpeg_scan_info> ManyScansScript(int levels);

// Marker payloads as cameras and editors write them.
std::string ExifWithThumbnail();  // APP1, a little-endian TIFF with IFD1 holding a JPEG thumbnail
// APP1, a TIFF in either byte order whose IFD0 holds a Make tag and then the
// orientation tag (a SHORT) with this value.
std::string ExifWithOrientation(int value, bool bigEndian = false);
std::string XmpPacket();          // APP1
std::string IccProfile();         // APP2
std::string PngFileBytes();

// Hand-made changes to a stream made by MakeJpeg.
std::string WithSofMarker(std::string jpeg, std::uint8_t marker);  // FF C0 -> FF <marker>
std::string WithPrecision(std::string jpeg, std::uint8_t bits);
std::string WithWidth(std::string jpeg, int width);
std::string WithSize(std::string jpeg, int width, int height);
std::string WithoutSegments(std::string jpeg, std::uint8_t marker);
std::string CutBeforeFirstSos(const std::string& jpeg);
// Cut halfway through the entropy-coded data of the first scan.
std::string CutInsideFirstScan(const std::string& jpeg);
// A second frame header right after the first scan.
std::string WithSecondFrame(const std::string& jpeg);

// Hostile files, for tests of a step or of the whole run: each must fail
// within a fraction of a second and in little memory, where a plain decode
// would take minutes and gigabytes.
// A file of about a kilobyte whose frame header promises width x height
// pixels, with the entropy-coded data of a 67 x 45 picture.
std::string HugeFrameJpeg(int width = 65500, int height = 65500);
// A progressive grey file of a few kilobytes whose frame header promises
// width x height pixels, in `scans` scans (at most 505) that each code an
// 8 x 8 picture.
std::string ManyScansJpeg(int width = 30000, int height = 30000, int scans = 499);
// A valid 67 x 45 JPEG at path, extended with a hole to `size` bytes: a
// sparse file that takes next to no disk space.
void WriteSparseJpeg(const std::string& path, std::uint64_t size = std::uint64_t(8) << 30);

// One marker segment of a stream; for SOS, the entropy-coded data after it.
struct Segment {
  std::uint8_t marker = 0;
  std::string payload;  // without the length field
  std::string entropyData;
};
// Splits a whole stream; `trailing` gets what follows EOI (or the rest when
// the stream is malformed).
std::vector<Segment> ParseSegments(std::string_view jpeg, std::string* trailing = nullptr);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
// Plain libjpeg decode with the program's parameters (full scale, accurate
// integer IDCT, fancy upsampling, block smoothing, quantized to 236 colours
// two-pass with Floyd-Steinberg when grey or when `palette`), expanded to RGB.
RgbImage ReferenceDecode(std::string_view jpeg, bool palette);
// Plain libjpeg encode: jpeg_set_defaults, jpeg_set_quality(90, TRUE),
// jpeg_simple_progression when progressive.
std::string ReferenceEncode(const RgbImage& image, bool progressive);

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Sets the codec's memory limit for the scope's lifetime.
class MemoryLimitScope {
 public:
  explicit MemoryLimitScope(std::size_t bytes) { SetJpegMemoryLimit(bytes); }
  ~MemoryLimitScope() { SetJpegMemoryLimit(0); }
  MemoryLimitScope(const MemoryLimitScope&) = delete;
  MemoryLimitScope& operator=(const MemoryLimitScope&) = delete;
};

// The rows of a store, one after another, as their bytes.
std::vector<std::uint8_t> StoreRows(const PixelStore& store);

}  // namespace fixtures
