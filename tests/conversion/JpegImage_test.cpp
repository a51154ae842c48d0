/*
 * Drives TJPEGImage and TBitmap through the conversion run's four steps: load the file, decode it
 * into the bitmap, take the bitmap back into the image, and save. A table of fixture streams
 * checks each case either fails at the expected step with the expected EJPEG code, or writes a
 * JFIF file that matches, byte for byte, what plain libjpeg encodes from the decoded pixels. The
 * image and bitmap share one pixel store between steps, and the image moves through the states
 * Empty, Loaded, Decoded, Taken and Saved. Further tests cover reuse of the same objects, palette
 * output, colour codings, memory and scan limits, oversized frames, file system cases, and Exif
 * orientation with ICC profiles.
 */
#include "conversion/JpegImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <jerror.h>

#include "TestSupport.h"
#include "conversion/JpegFixtures.h"
#include "conversion/ProfileFixtures.h"
#include "platform/Exceptions.h"

using namespace fixtures;

namespace {

// What RunFourSteps reports; the default value {0, -1} means every step ran without throwing.
struct StepResult {
  int failedStep = 0;  // 1 load, 2 decode, 3 take, 4 save; 0 when all succeeded
  int jpegCode = -1;   // the EJPEG code of the failure, -1 for another exception
};

// The four steps as the conversion run calls them, each guarded on its own.
StepResult RunFourSteps(TJPEGImage& image, TBitmap& bitmap, const std::string& source,
                        const std::string& destination) {
  // Every lambda captures the same image and bitmap, so each step works on the state the previous
  // one left, in the run's order.
  const std::function<void()> steps[] = {
      [&] { image.LoadFromFile(source); },
      [&] { bitmap.Assign(image); },
      [&] { image.Assign(bitmap); },
      [&] { image.SaveToFile(destination); },
  };
  // Stops at the first step that throws, so later steps never run; a failed decode therefore never
  // reaches the save.
  for (int i = 0; i < 4; ++i) {
    try {
      steps[i]();
    } catch (const EJPEG& e) {
      // Steps count from 1 so that 0 can mean success: a throw from bitmap.Assign(image), at i =
      // 1, is reported as step 2.
      return {i + 1, e.Code()};
    } catch (...) {
      // File errors, out-of-memory and any other non-EJPEG exception still name their step but
      // carry -1 as code.
      return {i + 1, -1};
    }
  }
  return {};
}

// Flattens a bitmap into packed RGB rows to compare with ReferenceDecode. For 24-bit rows only the
// first width * 3 bytes of each scan line are taken, so row padding is left out; any other format
// is read as one palette index per byte and expanded through the palette.
std::vector<std::uint8_t> BitmapRgb(const TBitmap& bitmap) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
      rgb.insert(rgb.end(), row, row + bitmap.Width() * 3);
    } else {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const TPaletteEntry entry = bitmap.PaletteEntry(row[x]);
        rgb.insert(rgb.end(), {entry.red, entry.green, entry.blue});
      }
    }
  }
  return rgb;
}

// Sets the process-wide palette output default for its lifetime and puts the previous value back
// on destruction, also when an ASSERT returns early, so later tests start from the same default.
class PaletteOutputScope {
 public:
  explicit PaletteOutputScope(bool on) : saved_(PaletteOutputDefault()) { SetPaletteOutputDefault(on); }
  ~PaletteOutputScope() { SetPaletteOutputDefault(saved_); }

 private:
  bool saved_;
};

// The sample quantization tables of Annex K of the JPEG standard, in natural
// order, and the zigzag order in which DQT lists them.
constexpr int kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35,  55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// kZigzag[i] is the natural-order index of the i-th coefficient in zigzag order; entry 2 is 8, the
// first coefficient of the second row.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quality 90 scales by 20 %, rounded, limited to 1..255 (baseline).
std::string ExpectedDqt(int table) {
  // Table 0 is luminance; any other id takes the chrominance base.
  const int* base = table == 0 ? kLuminance : kChrominance;
  // First byte: precision 0 (8-bit) in the high nibble and the table id in the low one, which for
  // ids 0 and 1 is the id itself.
  std::string payload(1, static_cast<char>(table));
  for (int i = 0; i < 64; ++i) {
    // Scale factor 20 % with +50 for rounding: luminance 16 gives (320 + 50) / 100 = 3,
    // chrominance 99 gives (1980 + 50) / 100 = 20.
    int value = (base[kZigzag[i]] * 20 + 50) / 100;
    // At quality 90 entries range from 2 to 24, so neither bound is reached; the clamp repeats the
    // baseline range libjpeg enforces.
    value = value < 1 ? 1 : value > 255 ? 255 : value;
    payload += static_cast<char>(value);
  }
  return payload;
}

// Builds a byte string from values 0..255, one char per value, so marker bytes such as 0xFF can be
// listed as numbers.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

std::string ExpectedFrame(int width, int height) {
  // Precision 8, height and width big-endian (67 x 45 gives 00 2D 00 43), three components:
  // component 1 sampled 2 x 2 with quantization table 0, components 2 and 3 at 1 x 1 with table 1.
  return Bytes({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}

// JFIF 1.01, density unit 0 with a 1:1 aspect and no thumbnail; the Jfif300Dpi case expects this
// same header, so the source density is not carried over.
const std::string kJfifApp0 = Bytes({'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

// Checks SOI, APP0, both DQT and the frame header; returns the segments after them.
std::vector<Segment> ExpectCommonHead(const std::vector<Segment>& segments, std::uint8_t sof, int width, int height) {
  EXPECT_GE(segments.size(), 6u);
  // Returns early so the indexing below stays inside the vector; the empty result then fails the
  // caller's size checks too.
  if (segments.size() < 6) return {};
  EXPECT_EQ(segments[0].marker, 0xD8);
  EXPECT_EQ(segments[1].marker, 0xE0);
  EXPECT_EQ(segments[1].payload, kJfifApp0);
  EXPECT_EQ(segments[2].marker, 0xDB);
  EXPECT_EQ(segments[2].payload, ExpectedDqt(0));
  EXPECT_EQ(segments[3].marker, 0xDB);
  EXPECT_EQ(segments[3].payload, ExpectedDqt(1));
  EXPECT_EQ(segments[4].marker, sof);
  EXPECT_EQ(segments[4].payload, ExpectedFrame(width, height));
  // The rest starts with the first segment after the frame header.
  return {segments.begin() + 5, segments.end()};
}

void ExpectSequentialLayout(const std::string& jpeg, int width, int height) {
  std::string trailing;
  // trailing receives what follows EOI, which must be nothing.
  const auto rest = ExpectCommonHead(ParseSegments(jpeg, &trailing), 0xC0, width, height);
  // Exactly four DHT, one SOS and EOI after the common head.
  ASSERT_EQ(rest.size(), 6u);
  // The standard tables of Annex K: class/id, then the code counts per length.
  const std::string expectedDht[4] = {
      Bytes({0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
      Bytes({0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11}),
      Bytes({0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
      Bytes({0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04}),
  };
  // Whole payload sizes: 1 class/id byte + 16 counts + 12 DC symbols = 29, or + 162 AC symbols =
  // 179; the AC entries of expectedDht hold only a prefix, which is all that is compared.
  const std::size_t dhtLength[4] = {29, 179, 29, 179};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rest[i].marker, 0xC4);
    EXPECT_EQ(rest[i].payload.size(), dhtLength[i]);
    EXPECT_EQ(rest[i].payload.substr(0, expectedDht[i].size()), expectedDht[i]) << "DHT " << i;
  }
  EXPECT_EQ(rest[4].marker, 0xDA);
  // Three components in one scan, component 1 with DC/AC tables 0/0 and components 2 and 3 with
  // 1/1, spectral range 0..63 and no successive approximation.
  EXPECT_EQ(rest[4].payload, Bytes({3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
  EXPECT_FALSE(rest[4].entropyData.empty());
  // No restart interval is written; stuffed 0xFF bytes in entropy data are followed by 00, so FF
  // D0 could only be a restart marker.
  EXPECT_EQ(rest[4].entropyData.find("\xFF\xD0"), std::string::npos) << "no restart markers";
  EXPECT_EQ(rest[5].marker, 0xD9);
  EXPECT_TRUE(trailing.empty());
}

void ExpectProgressiveLayout(const std::string& jpeg, int width, int height) {
  std::string trailing;
  const auto rest = ExpectCommonHead(ParseSegments(jpeg, &trailing), 0xC2, width, height);
  struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
    std::vector<int> tables;  // class/id bytes of the DHT segments before the SOS
  };
  // libjpeg's simple progression for three YCbCr components: all DC first with Al 1, then AC bands
  // per component with component 3 before 2, then the refinement scans. Each AC scan is preceded
  // by a DHT of its own, and the DC refinement scan needs none.
  const Scan scans[10] = {
      {{1, 2, 3}, 0, 0, 0, 1, {0x00, 0x01}}, {{1}, 1, 5, 0, 2, {0x10}},  {{3}, 1, 63, 0, 1, {0x11}},
      {{2}, 1, 63, 0, 1, {0x11}},            {{1}, 6, 63, 0, 2, {0x10}}, {{1}, 1, 63, 2, 1, {0x10}},
      {{1, 2, 3}, 0, 0, 1, 0, {}},           {{3}, 1, 63, 1, 0, {0x11}}, {{2}, 1, 63, 1, 0, {0x11}},
      {{1}, 1, 63, 1, 0, {0x10}},
  };
  // Index into rest, advanced past each expected DHT and SOS in turn.
  std::size_t at = 0;
  for (int s = 0; s < 10; ++s) {
    SCOPED_TRACE("scan " + std::to_string(s + 1));
    for (int table : scans[s].tables) {
      ASSERT_LT(at, rest.size());
      EXPECT_EQ(rest[at].marker, 0xC4);
      // The first DHT payload byte is class << 4 | id.
      EXPECT_EQ(static_cast<std::uint8_t>(rest[at].payload[0]), table);
      ++at;
    }
    ASSERT_LT(at, rest.size());
    const Segment& sos = rest[at++];
    ASSERT_EQ(sos.marker, 0xDA);
    const std::size_t n = scans[s].components.size();
    // Count byte, two bytes per component, then Ss, Se and Ah/Al: 10 bytes for three components, 6
    // for one.
    ASSERT_EQ(sos.payload.size(), 1 + 2 * n + 3);
    EXPECT_EQ(static_cast<std::size_t>(sos.payload[0]), n);
    // Only the component ids are compared; the table selector bytes between them are not.
    for (std::size_t c = 0; c < n; ++c) EXPECT_EQ(sos.payload[1 + 2 * c], scans[s].components[c]);
    EXPECT_EQ(sos.payload[1 + 2 * n], scans[s].ss);
    EXPECT_EQ(sos.payload[2 + 2 * n], scans[s].se);
    // Ah in the high nibble and Al in the low one: the sixth scan's 2 and 1 give 0x21.
    EXPECT_EQ(static_cast<std::uint8_t>(sos.payload[3 + 2 * n]), scans[s].ah << 4 | scans[s].al);
  }
  // After the ten scans only EOI may remain.
  ASSERT_EQ(rest.size(), at + 1);
  EXPECT_EQ(rest[at].marker, 0xD9);
  EXPECT_TRUE(trailing.empty());
}

std::string Baseline(int width = 67, int height = 45) {
  JpegOptions options;
  options.width = width;
  options.height = height;
  return MakeJpeg(options);
}

// A default fixture with one extra marker segment, written after the file header.
std::string WithMarker(int marker, std::string payload) {
  JpegOptions options;
  options.markers = {{marker, std::move(payload)}};
  return MakeJpeg(options);
}

// CMYK and YCCK sources are made from the RGB test picture; the decoded
// bitmap is held against that picture.
struct CmykSource {
  J_COLOR_SPACE colorSpace;
  bool adobe;
};

// Each RGB pixel becomes four ink samples, so the 67 x 45 picture gives 12,060 samples.
Picture CmykPicture(const Picture& rgb, bool inverted) {
  Picture cmyk{rgb.width, rgb.height, 4, {}};
  for (std::size_t i = 0; i < rgb.samples.size(); i += 3) {
    const auto inks = CmykInks(rgb.samples[i], rgb.samples[i + 1], rgb.samples[i + 2], inverted);
    cmyk.samples.insert(cmyk.samples.end(), inks.begin(), inks.end());
  }
  return cmyk;
}

// The adobe flag decides both the ink inversion and whether the Adobe marker is written, so Adobe
// sources carry inverted inks and the others plain ones.
std::string MakeCmyk(const CmykSource& source) {
  const Picture rgb = MakePicture(67, 45, 3);
  const Picture cmyk = CmykPicture(rgb, source.adobe);
  JpegOptions options;
  options.picture = &cmyk;
  options.colorSpace = source.colorSpace;
  options.adobe = source.adobe;
  options.quality = 95;
  return MakeJpeg(options);
}

struct WalkCase {
  const char* name;
  std::function<std::string()> make;
  int failedStep;              // 0: all four steps succeed
  int jpegCode = -1;           // for failures: the EJPEG code, -1 not checked
  bool progressive = false;    // the output's kind
  TPixelFormat format = TPixelFormat::pf24bit;
  double minPsnr = 30.0;       // output against the decoded source; 0: not checked
  bool cmyk = false;           // the source's colours are held against the RGB test picture
  std::vector<std::string> absent = {};  // texts of the source that must not reach the output
};

// Gives each instantiated test the case's name.
std::string CaseName(const testing::TestParamInfo<WalkCase>& info) { return info.param.name; }
// Lets gtest print a case by name in failure messages.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class FourStepsTest : public testing::TestWithParam<WalkCase> {};

TEST_P(FourStepsTest, FailsAtTheRightStepOrWritesACleanJfifFile) {
  const WalkCase& c = GetParam();
  TempDir dir;
  const std::string sourceBytes = c.make();
  WriteFileBytes(dir / "source.jpg", sourceBytes);
  TJPEGImage image;
  TBitmap bitmap;
  const StepResult result = RunFourSteps(image, bitmap, dir / "source.jpg", dir / "out.jpg");
  // ASSERT, so a case that fails at the wrong step goes no further.
  ASSERT_EQ(result.failedStep, c.failedStep);
  if (c.failedStep != 0) {
    if (c.jpegCode >= 0) {
      EXPECT_EQ(result.jpegCode, c.jpegCode);
    }
    // No failed run may leave an output file behind.
    EXPECT_FALSE(FileExists(dir / "out.jpg"));
    return;
  }

  // The output kind is checked against the case, so it follows the source rather than a fixed
  // setting.
  EXPECT_EQ(image.ProgressiveEncoding(), c.progressive);
  EXPECT_EQ(bitmap.PixelFormat(), c.format);
  const std::string output = ReadFileBytes(dir / "out.jpg");
  if (c.progressive)
    ExpectProgressiveLayout(output, bitmap.Width(), bitmap.Height());
  else
    ExpectSequentialLayout(output, bitmap.Width(), bitmap.Height());

  // Byte for byte what plain libjpeg makes of the decoded pixels.
  const std::vector<std::uint8_t> pixels = BitmapRgb(bitmap);
  // The encoder must behave as plain libjpeg at quality 90 on the bitmap's pixels, including the
  // progressive script.
  EXPECT_TRUE(output == ReferenceEncode({bitmap.Width(), bitmap.Height(), pixels}, c.progressive));

  const RgbImage outputDecoded = ReferenceDecode(output, false);
  // CMYK and YCCK sources are not compared with libjpeg's own decode; both the bitmap and the
  // re-decoded output are held against the RGB picture they were made from.
  if (c.cmyk) {
    const Picture rgb = MakePicture(67, 45, 3);
    EXPECT_GT(Psnr(pixels, rgb.samples), c.minPsnr);
    EXPECT_GT(Psnr(outputDecoded.rgb, rgb.samples), c.minPsnr);
  } else {
    // For every other source the bitmap must equal libjpeg's decode exactly, with the same size.
    const RgbImage sourceDecoded = ReferenceDecode(sourceBytes, false);
    EXPECT_EQ(bitmap.Width(), sourceDecoded.width);
    EXPECT_EQ(bitmap.Height(), sourceDecoded.height);
    EXPECT_TRUE(pixels == sourceDecoded.rgb) << "the bitmap is libjpeg's decode of the source";
    // Cases with minPsnr 0, the cut streams and the 65500-wide frame, skip the quality check.
    if (c.minPsnr > 0) {
      EXPECT_GT(Psnr(outputDecoded.rgb, sourceDecoded.rgb), c.minPsnr);
    }
  }
  // Every metadata text listed for the case must be gone from the output.
  for (const std::string& text : c.absent) EXPECT_EQ(output.find(text), std::string::npos) << text;
}

// Fields after make run in order: failedStep, jpegCode, progressive, format, minPsnr, cmyk,
// absent. ZeroBytes fails at step 2, not 1: loading an empty file succeeds and only the decode
// reports JERR_INPUT_EMPTY, while PNG bytes are refused already at load.
const WalkCase kWalkCases[] = {
    {"ExifWithThumbnail", [] { return WithMarker(JPEG_APP0 + 1, ExifWithThumbnail()); }, 0, -1, false,
     TPixelFormat::pf24bit, 30.0, false, {"Exif", "II*"}},
    {"Xmp", [] { return WithMarker(JPEG_APP0 + 1, XmpPacket()); }, 0, -1, false, TPixelFormat::pf24bit, 30.0, false,
     {"ns.adobe.com", "Secret Photographer"}},
    {"IccProfile", [] { return WithMarker(JPEG_APP0 + 2, IccProfile()); }, 0, -1, false, TPixelFormat::pf24bit, 30.0,
     false, {"ICC_PROFILE", "acsp"}},
    {"Comment", [] { return WithMarker(JPEG_COM, "taken at a secret place"); }, 0, -1, false, TPixelFormat::pf24bit,
     30.0, false, {"secret place"}},
    {"Jfif300Dpi",
     [] {
       JpegOptions o;
       // Density unit 1 is dots per inch; the output still carries unit 0 and 1:1.
       o.densityUnit = 1;
       o.xDensity = o.yDensity = 300;
       return MakeJpeg(o);
     },
     0},
    {"Sampling1x1",
     [] {
       JpegOptions o;
       // The source has 1 x 1 sampling everywhere, and the output must still have the 2 x 2 frame
       // of ExpectedFrame.
       o.sampling1x1 = true;
       return MakeJpeg(o);
     },
     0},
    {"Progressive",
     [] {
       JpegOptions o;
       o.progressive = true;
       return MakeJpeg(o);
     },
     0, -1, true},
    {"ThreeSeparateScans",
     [] {
       JpegOptions o;
       // One scan per component; the case expects a progressive output from this multi-scan
       // source.
       o.scans = SeparateComponentScans(3);
       return MakeJpeg(o);
     },
     0, -1, true},
    {"Grey",
     [] {
       JpegOptions o;
       // One component: the bitmap is 8-bit, while the output is still the three-component frame.
       o.components = 1;
       return MakeJpeg(o);
     },
     0, -1, false, TPixelFormat::pf8bit},
    {"AdobeRgbTransform0",
     [] {
       JpegOptions o;
       // jpeg_set_colorspace(JCS_RGB) writes the Adobe marker with transform 0 by default.
       o.colorSpace = JCS_RGB;
       return MakeJpeg(o);
     },
     0},
    {"RgbComponentIdsWithoutMarkers",
     [] {
       JpegOptions o;
       o.colorSpace = JCS_RGB;
       // No Adobe marker: only the R, G, B component ids libjpeg writes for JCS_RGB mark the data
       // as RGB.
       o.adobe = false;
       return MakeJpeg(o);
     },
     0},
    {"CmykWithAdobeMarker", [] { return MakeCmyk({JCS_CMYK, true}); }, 0, -1, false, TPixelFormat::pf24bit, 30.0,
     true},
    {"CmykWithoutAdobeMarker", [] { return MakeCmyk({JCS_CMYK, false}); }, 0, -1, false, TPixelFormat::pf24bit, 30.0,
     true},
    {"Ycck", [] { return MakeCmyk({JCS_YCCK, true}); }, 0, -1, false, TPixelFormat::pf24bit, 30.0, true},
    {"ZeroBytes", [] { return std::string(); }, 2, JERR_INPUT_EMPTY},
    {"PngNamedJpg", [] { return PngFileBytes(); }, 1, JERR_NO_SOI},
    {"TruncatedInsideData", [] { return CutInsideFirstScan(Baseline()); }, 0, -1,
     false, TPixelFormat::pf24bit, 0.0},
    // Block smoothing acts where a progressive file's later scans are missing.
    {"ProgressiveTruncatedAfterItsFirstScans",
     [] {
       JpegOptions o;
       o.progressive = true;
       const std::string j = MakeJpeg(o);
       // Half the bytes keep the first scans and lose the later ones; the decode must still
       // succeed.
       return j.substr(0, j.size() / 2);
     },
     0, -1, true, TPixelFormat::pf24bit, 0.0},
    {"TruncatedBeforeSos", [] { return CutBeforeFirstSos(Baseline()); }, 1, JERR_SOF_NO_SOS},
    {"Width65500", [] { return WithWidth(Baseline(16, 8), 65500); }, 0, -1, false, TPixelFormat::pf24bit, 0.0},
    {"Width65501", [] { return WithWidth(Baseline(16, 8), 65501); }, 1, JERR_IMAGE_TOO_BIG},
    {"OnePixelHigh", [] { return Baseline(67, 1); }, 0},
    {"OnePixelWide", [] { return Baseline(1, 45); }, 0},
    // libjpeg-turbo decodes arithmetic coding: the user gets a stripped file.
    {"ArithmeticCoded",
     [] {
       // The source is arithmetic coded; the output is expected to use the standard Huffman
       // layout.
       JpegOptions o;
       o.arithmetic = true;
       return MakeJpeg(o);
     },
     0},
    // libjpeg-turbo gives a scan that uses undefined tables 0 and 1 the
    // standard Huffman tables.
    {"UndefinedHuffmanTables", [] { return WithoutSegments(Baseline(), 0xC4); }, 0},
    {"UndefinedQuantizationTables", [] { return WithoutSegments(Baseline(), 0xDB); }, 2, JERR_NO_QUANT_TABLE},
    {"Lossless", [] { return WithSofMarker(Baseline(), 0xC3); }, 1, JERR_SOF_UNSUPPORTED},
    {"Hierarchical", [] { return WithSofMarker(Baseline(), 0xC5); }, 1, JERR_SOF_UNSUPPORTED},
    {"TwelveBitSamples", [] { return WithPrecision(Baseline(), 12); }, 1, JERR_BAD_PRECISION},
    {"TwoComponents",
     [] {
       // Two components have no conversion to RGB, so the decode at step 2 fails.
       JpegOptions o;
       o.components = 2;
       return MakeJpeg(o);
     },
     2, JERR_CONVERSION_NOTIMPL},
    {"SecondFrameHeader", [] { return WithSecondFrame(Baseline()); }, 2, JERR_SOF_DUPLICATE},
};

// One test per entry of kWalkCases.
INSTANTIATE_TEST_SUITE_P(Fixtures, FourStepsTest, testing::ValuesIn(kWalkCases), CaseName);

TEST(JpegImageTest, ProgressiveSourceThenBaselineSourceThroughTheSameObjects) {
  TempDir dir;
  JpegOptions progressive;
  progressive.progressive = true;
  WriteFileBytes(dir / "a.jpg", MakeJpeg(progressive));
  WriteFileBytes(dir / "b.jpg", Baseline(40, 30));
  TJPEGImage image;
  TBitmap bitmap;
  // The same image and bitmap run twice; the second, baseline source must give a sequential
  // output, so nothing of the progressive first file may stay behind.
  ASSERT_EQ(RunFourSteps(image, bitmap, dir / "a.jpg", dir / "a-out.jpg").failedStep, 0);
  ASSERT_EQ(RunFourSteps(image, bitmap, dir / "b.jpg", dir / "b-out.jpg").failedStep, 0);
  ExpectProgressiveLayout(ReadFileBytes(dir / "a-out.jpg"), 67, 45);
  ExpectSequentialLayout(ReadFileBytes(dir / "b-out.jpg"), 40, 30);
}

TEST(JpegImageTest, DestinationMayBeTheSourceItself) {
  TempDir dir;
  const std::string path = dir / "photo.jpg";
  const std::string source = WithMarker(JPEG_APP0 + 1, ExifWithThumbnail());
  WriteFileBytes(path, source);
  TJPEGImage image;
  TBitmap bitmap;
  // Saving over the very file that was loaded must still give a complete file whose pixels match
  // the source.
  ASSERT_EQ(RunFourSteps(image, bitmap, path, path).failedStep, 0);
  const std::string output = ReadFileBytes(path);
  ExpectSequentialLayout(output, 67, 45);
  EXPECT_GT(Psnr(ReferenceDecode(output, false).rgb, ReferenceDecode(source, false).rgb), 30.0);
}

TEST(JpegImageTest, SettingsAreTheDefaultsAndPaletteOutputIsCopiedAtCreation) {
  PaletteOutputScope palette(true);
  TJPEGImage onScreenWith256Colours;
  // Changed after the first object exists, to show that each object copies the default when it is
  // created.
  SetPaletteOutputDefault(false);
  TJPEGImage onTrueColourScreen;
  EXPECT_TRUE(onScreenWith256Colours.Settings().paletteOutput);
  const TJPEGSettings& s = onTrueColourScreen.Settings();
  EXPECT_FALSE(s.paletteOutput);
  // The remaining settings are the defaults of a new object.
  EXPECT_EQ(s.compressionQuality, 90);
  EXPECT_FALSE(s.progressiveEncoding);
  EXPECT_TRUE(s.smoothing);
  EXPECT_TRUE(s.keepLook);
  EXPECT_EQ(onTrueColourScreen.State(), TJPEGState::Empty);
}

TEST(JpegImageTest, PaletteOutputQuantizesColourSourcesAndSaveExpandsThePalette) {
  PaletteOutputScope palette(true);
  TempDir dir;
  const std::string source = Baseline();
  WriteFileBytes(dir / "in.jpg", source);
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "in.jpg");
  bitmap.Assign(image);
  // With palette output on, even a colour source decodes to 8-bit.
  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  // More than 16 and at most 236 colours: the two-pass quantizer of ReferenceDecode with palette
  // set.
  EXPECT_GT(bitmap.PaletteSize(), 16);
  EXPECT_LE(bitmap.PaletteSize(), 236);
  const std::vector<std::uint8_t> pixels = BitmapRgb(bitmap);
  EXPECT_TRUE(pixels == ReferenceDecode(source, true).rgb);

  // Taking an 8-bit bitmap means the encoder has to expand the palette to RGB in a buffer of its
  // own.
  image.Assign(bitmap);
  const std::vector<std::uint8_t> before = StoreRows(*bitmap.Store());
  image.SaveToFile(dir / "out.jpg");
  EXPECT_TRUE(StoreRows(*bitmap.Store()) == before) << "the encoder must not touch the cached bitmap";
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  const std::string output = ReadFileBytes(dir / "out.jpg");
  ExpectSequentialLayout(output, 67, 45);
  // The encoded bytes equal a plain encode of the palette-expanded pixels.
  EXPECT_TRUE(output == ReferenceEncode({67, 45, pixels}, false));
  // A lower floor than 30 dB, for the colour quantization on top of one encode.
  EXPECT_GT(Psnr(ReferenceDecode(output, false).rgb, ReferenceDecode(source, false).rgb), 28.0);
}

TEST(JpegImageTest, GreySourcesDecodeToAGreyPaletteOfAtMost236Levels) {
  for (bool paletteOutput : {false, true}) {
    PaletteOutputScope palette(paletteOutput);
    TempDir dir;
    JpegOptions options;
    options.components = 1;
    // A ramp over all 256 levels, so that the quantizer has to drop some.
    Picture ramp{256, 8, 1, {}};
    // Every row holds the levels 0..255, so there are more levels than the 236 palette entries.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 256; ++x) ramp.samples.push_back(static_cast<std::uint8_t>(x));
    options.picture = &ramp;
    WriteFileBytes(dir / "grey.jpg", MakeJpeg(options));
    TJPEGImage image;
    TBitmap bitmap;
    image.LoadFromFile(dir / "grey.jpg");
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    // Exactly 236 entries with palette output on or off: grey sources always go through the
    // quantizer.
    EXPECT_EQ(bitmap.PaletteSize(), 236);
    for (int i = 0; i < bitmap.PaletteSize(); ++i) {
      const TPaletteEntry e = bitmap.PaletteEntry(i);
      EXPECT_TRUE(e.red == e.green && e.green == e.blue) << i;
    }
  }
}

TEST(JpegImageTest, EveryColourCodingDecodesToTheSourceColours) {
  const std::uint8_t r = 230, g = 120, b = 40;
  const Picture rgb = FlatPicture(32, 32, {r, g, b});
  // The same colour as inverted inks, as Adobe-marked sources store them, and as plain inks.
  const Picture inverted = FlatPicture(32, 32, CmykInks(r, g, b, true));
  const Picture plain = FlatPicture(32, 32, CmykInks(r, g, b, false));
  struct Coding {
    const char* name;
    const Picture* picture;
    std::optional<J_COLOR_SPACE> colorSpace;
    std::optional<bool> adobe;
  } codings[] = {
      {"YCbCr with JFIF", &rgb, {}, {}},
      {"RGB with Adobe transform 0", &rgb, JCS_RGB, {}},
      {"RGB by component ids", &rgb, JCS_RGB, false},
      {"YCbCr with Adobe transform 1", &rgb, JCS_YCbCr, true},
      {"CMYK, Adobe-inverted", &inverted, JCS_CMYK, true},
      {"CMYK without Adobe marker", &plain, JCS_CMYK, false},
      {"YCCK", &inverted, JCS_YCCK, true},
  };
  for (const Coding& coding : codings) {
    SCOPED_TRACE(coding.name);
    TempDir dir;
    JpegOptions options;
    options.picture = coding.picture;
    options.colorSpace = coding.colorSpace;
    options.adobe = coding.adobe;
    // With an Adobe marker the JFIF header is left out, so only the Adobe transform tells the
    // decoder the coding.
    if (coding.adobe == true) options.jfif = false;
    // Quality 100 keeps the loss within the tolerance of 3 per channel.
    options.quality = 100;
    WriteFileBytes(dir / "in.jpg", MakeJpeg(options));
    TJPEGImage image;
    TBitmap bitmap;
    ASSERT_EQ(RunFourSteps(image, bitmap, dir / "in.jpg", dir / "out.jpg").failedStep, 0);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    // The centre pixel of the 32 x 32 picture, read as R, G, B.
    const std::uint8_t* centre = bitmap.ScanLine(16) + 16 * 3;
    EXPECT_NEAR(centre[0], r, 3);
    EXPECT_NEAR(centre[1], g, 3);
    EXPECT_NEAR(centre[2], b, 3);
    const RgbImage output = ReferenceDecode(ReadFileBytes(dir / "out.jpg"), false);
    // Index of pixel (16, 16) in packed RGB: (16 * 32 + 16) * 3 = 1584.
    const std::size_t at = (16 * 32 + 16) * 3;
    // One more tolerance step for the extra encode and decode.
    EXPECT_NEAR(output.rgb[at], r, 4);
    EXPECT_NEAR(output.rgb[at + 1], g, 4);
    EXPECT_NEAR(output.rgb[at + 2], b, 4);
  }
}

TEST(JpegImageTest, StepsShareOnePixelStoreAndAWriterCopiesIt) {
  TempDir dir;
  WriteFileBytes(dir / "in.jpg", Baseline());
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "in.jpg");
  EXPECT_EQ(image.State(), TJPEGState::Loaded);
  // Loading only reads the compressed bytes and reads the size; no pixels are decoded yet.
  EXPECT_EQ(image.CachedStore(), nullptr);
  EXPECT_EQ(image.Width(), 67);
  EXPECT_EQ(image.Height(), 45);

  bitmap.Assign(image);
  EXPECT_EQ(image.State(), TJPEGState::Decoded);
  ASSERT_NE(bitmap.Store(), nullptr);
  // The decode hands the bitmap the same store the image caches, not a copy.
  EXPECT_EQ(bitmap.Store(), image.CachedStore());

  image.Assign(bitmap);
  EXPECT_EQ(image.State(), TJPEGState::Taken);
  // Taking the bitmap drops the compressed bytes but keeps pointing at the shared store.
  EXPECT_TRUE(image.CompressedData().empty());
  EXPECT_EQ(image.CachedStore(), bitmap.Store());

  const PixelStore* shared = bitmap.Store();
  const std::vector<std::uint8_t> original = StoreRows(*shared);
  // Getting a writable scan line of a shared store must first give the bitmap a copy of its own.
  bitmap.ScanLine(0)[0] ^= 0xFF;
  EXPECT_NE(bitmap.Store(), shared) << "writing must copy a shared store";
  EXPECT_EQ(image.CachedStore(), shared);
  // The image's store keeps the original pixels.
  EXPECT_TRUE(StoreRows(*image.CachedStore()) == original);

  image.SaveToFile(dir / "out.jpg");
  EXPECT_EQ(image.State(), TJPEGState::Saved);
  EXPECT_EQ(std::string(image.CompressedData()), ReadFileBytes(dir / "out.jpg"));
  // The saved file is encoded from the original pixels, not from the changed bitmap copy.
  EXPECT_TRUE(ReadFileBytes(dir / "out.jpg") ==
              ReferenceEncode({67, 45, std::vector<std::uint8_t>(original)}, false));
}

TEST(JpegImageTest, LoadDiscardsThePreviousFileButNotWhenTheFileCannotBeOpened) {
  TempDir dir;
  WriteFileBytes(dir / "a.jpg", Baseline(67, 45));
  WriteFileBytes(dir / "b.jpg", Baseline(20, 10));
  // A directory with a .jpg name, which opens as no file.
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0755), 0);
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "a.jpg");
  bitmap.Assign(image);

  // Both open failures must leave the earlier decoded state, size and shared store as they were.
  EXPECT_THROW(image.LoadFromFile(dir / "missing.jpg"), EFOpenError);
  EXPECT_THROW(image.LoadFromFile(dir / "folder.jpg"), EFOpenError);
  EXPECT_EQ(image.State(), TJPEGState::Decoded);
  EXPECT_EQ(image.Width(), 67);
  EXPECT_EQ(image.CachedStore(), bitmap.Store());

  // A successful load drops the cached store and goes back to Loaded.
  image.LoadFromFile(dir / "b.jpg");
  EXPECT_EQ(image.State(), TJPEGState::Loaded);
  EXPECT_EQ(image.CachedStore(), nullptr);
  EXPECT_EQ(image.Width(), 20);
  EXPECT_EQ(image.CompressedData(), ReadFileBytes(dir / "b.jpg"));
  // The bitmap still holds its own reference to the old store.
  EXPECT_EQ(bitmap.Width(), 67) << "the bitmap object keeps its picture until the next decode";

  // Opens, but reading from its start fails (address 0 is never mapped).
  EXPECT_THROW(image.LoadFromFile("/proc/self/mem"), EReadError);
  // Unlike an open failure, a read failure after opening leaves the image Empty, with no bytes.
  EXPECT_EQ(image.State(), TJPEGState::Empty);
  EXPECT_TRUE(image.CompressedData().empty());
}

TEST(JpegImageTest, ZeroByteFileKeepsTheProgressiveSettingAndFailsToDecode) {
  TempDir dir;
  JpegOptions progressive;
  progressive.progressive = true;
  WriteFileBytes(dir / "p.jpg", MakeJpeg(progressive));
  WriteFileBytes(dir / "empty.jpg", "");
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "p.jpg");
  ASSERT_TRUE(image.ProgressiveEncoding());
  // A zero-byte file loads; with no header to read, the previous progressive flag stays and the
  // width is 0.
  image.LoadFromFile(dir / "empty.jpg");
  EXPECT_EQ(image.State(), TJPEGState::Loaded);
  EXPECT_TRUE(image.ProgressiveEncoding());
  EXPECT_EQ(image.Width(), 0);
  // try/catch rather than EXPECT_THROW, so the code of the EJPEG can be checked.
  try {
    bitmap.Assign(image);
    FAIL() << "a zero-byte file must not decode";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Code(), JERR_INPUT_EMPTY);
  }
}

TEST(JpegImageTest, FailedDecodeLeavesTheBitmapUnchangedAndCachesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "good.jpg", Baseline());
  // Two components load but cannot be decoded.
  JpegOptions twoComponents;
  twoComponents.components = 2;
  WriteFileBytes(dir / "bad.jpg", MakeJpeg(twoComponents));
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "good.jpg");
  bitmap.Assign(image);
  const PixelStore* before = bitmap.Store();

  image.LoadFromFile(dir / "bad.jpg");
  EXPECT_THROW(bitmap.Assign(image), EJPEG);
  // The failed decode leaves the bitmap with its old store and size.
  EXPECT_EQ(bitmap.Store(), before);
  EXPECT_EQ(bitmap.Width(), 67);
  EXPECT_EQ(image.CachedStore(), nullptr);
  // Nothing from the failed attempt is kept, so a second decode fails in the same way.
  EXPECT_THROW(bitmap.Assign(image), EJPEG) << "a second attempt fails again";
}

TEST(JpegImageTest, DecodeStopsAtTheScanLimit) {
  struct Case {
    int levels;
    bool decodes;
  } cases[] = {{6, true}, {7, false}};  // 442 and 505 scans
  for (const Case& c : cases) {
    TempDir dir;
    JpegOptions options;
    options.components = 1;
    options.width = options.height = 16;
    options.scans = ManyScansScript(c.levels);
    // The two scripts fall on either side of kMaxJpegScans: 442 scans at or under it, 505 over it.
    ASSERT_EQ(static_cast<int>(options.scans.size()) > kMaxJpegScans, !c.decodes);
    WriteFileBytes(dir / "scans.jpg", MakeJpeg(options));
    TJPEGImage image;
    TBitmap bitmap;
    const StepResult result = RunFourSteps(image, bitmap, dir / "scans.jpg", dir / "out.jpg");
    if (c.decodes) {
      EXPECT_EQ(result.failedStep, 0) << options.scans.size();
    } else {
      // The limit is checked while decoding, at step 2, with its own code.
      EXPECT_EQ(result.failedStep, 2) << options.scans.size();
      EXPECT_EQ(result.jpegCode, kTooManyScansCode);
    }
  }
}

TEST(JpegImageTest, SaveLeavesAFolderOrAReadOnlyFileOfThatNameUnchanged) {
  TempDir dir;
  WriteFileBytes(dir / "in.jpg", Baseline());
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0755), 0);
  WriteFileBytes(dir / "readonly.jpg", "old content");
  // A read-only file at the output path.
  ASSERT_EQ(chmod((dir / "readonly.jpg").c_str(), 0444), 0);
  TJPEGImage image;
  TBitmap bitmap;
  image.LoadFromFile(dir / "in.jpg");
  bitmap.Assign(image);
  image.Assign(bitmap);
  // Both saves fail at creation of the output; the checks below show neither target was replaced.
  EXPECT_THROW(image.SaveToFile(dir / "folder.jpg"), EFCreateError);
  EXPECT_THROW(image.SaveToFile(dir / "readonly.jpg"), EFCreateError);
  struct stat st;
  ASSERT_EQ(stat((dir / "folder.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "readonly.jpg"), "old content");
}

TEST(JpegImageTest, SaveReplacesALinkAtTheOutputAndNotTheFileItNames) {
  TempDir dir;
  WriteFileBytes(dir / "in.jpg", Baseline());
  WriteFileBytes(dir / "victim.txt", "someone else's file");
  ASSERT_EQ(mkdir((dir / "KOVA").c_str(), 0755), 0);
  // The output path is a symbolic link to another file.
  ASSERT_EQ(symlink((dir / "victim.txt").c_str(), (dir / "KOVA/in.jpg").c_str()), 0);
  TJPEGImage image;
  TBitmap bitmap;
  ASSERT_EQ(RunFourSteps(image, bitmap, dir / "in.jpg", dir / "KOVA/in.jpg").failedStep, 0);
  // The file the link names keeps its content.
  EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "someone else's file");
  struct stat st;
  // lstat shows the path itself is now a regular file holding the output.
  ASSERT_EQ(lstat((dir / "KOVA/in.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "KOVA/in.jpg"), image.CompressedData());
}



TEST(JpegImageTest, PicturesBeyondTheMemoryLimitFailCleanly) {
  TempDir dir;
  // 640 x 640: a store of 1.2 MB, and as much again for the coefficients of
  // a progressive source or a progressive output.
  JpegOptions baseline;
  baseline.width = baseline.height = 640;
  JpegOptions progressive = baseline;
  progressive.progressive = true;
  WriteFileBytes(dir / "b.jpg", MakeJpeg(baseline));
  WriteFileBytes(dir / "p.jpg", MakeJpeg(progressive));
  TJPEGImage image;
  TBitmap bitmap;
  {
    // 1 MiB is under the 1,228,800 bytes of a 640 x 640 RGB store, so even a baseline decode
    // fails.
    MemoryLimitScope limit(1 << 20);
    image.LoadFromFile(dir / "b.jpg");
    EXPECT_THROW(bitmap.Assign(image), EOutOfMemory) << "the store alone is over the limit";
  }
  {
    MemoryLimitScope limit(2 << 20);
    // With 2 MiB the already loaded baseline file decodes.
    EXPECT_NO_THROW(bitmap.Assign(image));
    image.LoadFromFile(dir / "p.jpg");
    try {
      // The progressive file needs its coefficient arrays on top of the store; over the limit
      // libjpeg reports JERR_NO_BACKING_STORE.
      bitmap.Assign(image);
      FAIL() << "the store fits, the coefficients do not";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Code(), JERR_NO_BACKING_STORE);
    }
    // The failed progressive decode leaves the baseline picture in the bitmap.
    EXPECT_EQ(bitmap.Width(), 640);
  }
  image.Assign(bitmap);
  // The progressive flag comes from the last load, p.jpg, even though the bitmap holds the
  // baseline picture.
  ASSERT_TRUE(image.ProgressiveEncoding());
  {
    MemoryLimitScope limit(1 << 20);
    // The progressive encode needs coefficient arrays too, so 1 MiB is not enough.
    EXPECT_THROW(image.SaveToFile(dir / "out.jpg"), EJPEG);
    EXPECT_FALSE(FileExists(dir / "out.jpg"));
    // A failed save writes no file and leaves the image Taken, so the save can be retried.
    EXPECT_EQ(image.State(), TJPEGState::Taken);
  }
  // Retried with the limit lifted, the save succeeds.
  image.SaveToFile(dir / "out.jpg");
  ExpectProgressiveLayout(ReadFileBytes(dir / "out.jpg"), 640, 640);
}

// Bytes this process has read so far, from /proc/self/io.
std::uint64_t BytesRead() {
  const std::string io = ReadFileBytes("/proc/self/io");
  const size_t at = io.find("rchar:");
  // rchar counts all bytes read by this process, including this read of /proc/self/io; 0 if the
  // field is missing.
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 6));
}

TEST(JpegImageTest, LoadRefusesAFileLargerThanTheMemoryLimitWithoutReadingIt) {
  struct Case {
    const char* what;
    std::uint64_t size;
    std::size_t limit;
    bool loads;
  } cases[] = {
      {"an 8 GiB sparse file", std::uint64_t(8) << 30, std::size_t(1) << 30, false},
      {"a file over the limit", 2 << 20, 1 << 20, false},
      {"a file under the limit", 600 << 10, 1 << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSparseJpeg(dir / "big.jpg", c.size);
    TJPEGImage image;
    // A new limit per case, lifted again at the end of each iteration.
    MemoryLimitScope limit(c.limit);
    const std::uint64_t before = BytesRead();
    if (c.loads) {
      image.LoadFromFile(dir / "big.jpg");
      EXPECT_EQ(image.CompressedData().size(), c.size);
    } else {
      EXPECT_THROW(image.LoadFromFile(dir / "big.jpg"), EOutOfMemory);
      // Less than 1 MiB read, which leaves room for the reads of /proc/self/io and the test's own
      // files.
      EXPECT_LT(BytesRead() - before, std::uint64_t(1) << 20) << "the file was not read";
      EXPECT_EQ(image.State(), TJPEGState::Empty);
    }
  }
}

// A frame that promises far more pixels than its file could describe is
// refused at step 2 before any pixel memory is taken; with data enough, or
// below the size floor, a frame goes on to the memory check.
TEST(JpegImageTest, DecompressionBombsAreRefusedBeforeTheirPixelsAreTaken) {
  const std::string manyScans = ManyScansJpeg();
  std::size_t scans = 0;
  // Counts the SOS segments, to confirm the fixture has the 499 scans the case describes.
  for (const Segment& segment : ParseSegments(manyScans)) scans += segment.marker == 0xDA;
  ASSERT_EQ(scans, 499u);
  std::string padded = HugeFrameJpeg();
  // resize appends zero bytes until the file has one byte more than the frame's pixels divided by
  // kMaxPixelsPerFileByte, so the frame is no longer implausible for its size.
  padded.resize(std::size_t(65500) * 65500 / kMaxPixelsPerFileByte + 1);
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t memoryLimit;  // 0: the real one
    bool bomb;                // else EOutOfMemory
  } cases[] = {
      {"a small file promising 65,500 x 65,500 pixels", HugeFrameJpeg(), 0, true},
      {"a 499-scan progressive file of 30,000 x 30,000 pixels", manyScans, 0, true},
      {"the same promise with a byte per 4,096 pixels", padded, std::size_t(1) << 30, false},
      {"a frame of less than 256 MiB of pixels", HugeFrameJpeg(9000, 9000), 64 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "in.jpg", c.bytes);
    MemoryLimitScope limit(c.memoryLimit);
    TJPEGImage image;
    TBitmap bitmap;
    // Loading succeeds for every case; the refusal comes at the decode.
    image.LoadFromFile(dir / "in.jpg");
    try {
      bitmap.Assign(image);
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
      // Implausible frames are refused with their own code, the others by the memory check.
      EXPECT_TRUE(c.bomb);
      EXPECT_EQ(e.Code(), kImplausibleFrameCode);
    } catch (const EOutOfMemory&) {
      EXPECT_FALSE(c.bomb);
    }
    // Neither outcome may leave pixels in the bitmap or a store in the image.
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(image.CachedStore(), nullptr);
  }
}

// What a colour-managed viewer that obeys the Exif orientation shows for a
// stored picture: stored pixel (x, y) of a w x h picture appears at...
RgbImage ViewerShows(const RgbImage& stored, int orientation) {
  const int w = stored.width, h = stored.height;
  // Orientations 5 to 8 turn the picture a quarter, swapping width and height.
  const bool quarter = orientation >= 5;
  RgbImage shown{quarter ? h : w, quarter ? w : h, std::vector<std::uint8_t>(stored.rgb.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // For orientation 6, stored (0, 0) of a w x h picture lands at (h - 1, 0), the top right of
      // the h-wide view.
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = h - 1 - y; sy = x; break;
        case 7: sx = h - 1 - y; sy = w - 1 - x; break;
        case 8: sx = y; sy = w - 1 - x; break;
      }
      // The target index uses the shown picture's width, which differs from w for quarter turns.
      std::memcpy(&shown.rgb[(static_cast<std::size_t>(sy) * shown.width + sx) * 3],
                  &stored.rgb[(static_cast<std::size_t>(y) * w + x) * 3], 3);
    }
  }
  return shown;
}

// Photographs tagged with every orientation and the common wide-gamut
// profiles come out as such a viewer shows them, within the loss of one
// quality-90 encode.
TEST(JpegImageTest, DefaultSettingsGiveWhatAColourManagedOrientationAwareViewerShows) {
  const struct {
    const char* name;
    std::string profile;
  } profiles[] = {
      {"Adobe RGB", AdobeRgbProfile()},   {"ProPhoto", ProPhotoProfile()},           {"Wide Gamut", WideGamutProfile()},
      {"Display P3", DisplayP3Profile()}, {"channel swap", ChannelSwapProfile()},
  };
  TempDir dir;
  TJPEGImage image;
  TBitmap bitmap;
  for (const auto& p : profiles) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << p.name << ", orientation " << orientation);
      JpegOptions options;
      // Even orientations are written big-endian, so both byte orders of the Exif TIFF are
      // decoded.
      options.markers = {{JPEG_APP0 + 1, ExifWithOrientation(orientation, orientation % 2 == 0)}};
      // Each chunk IccChunks returns becomes its own APP2 segment, in order, so the decoder must
      // join them.
      for (const std::string& chunk : IccChunks(p.profile, 300)) options.markers.emplace_back(JPEG_APP0 + 2, chunk);
      const std::string source = MakeJpeg(options);
      WriteFileBytes(dir / "in.jpg", source);
      // The same image and bitmap serve every profile and orientation.
      ASSERT_EQ(RunFourSteps(image, bitmap, dir / "in.jpg", dir / "out.jpg").failedStep, 0);

      RgbImage stored = ReferenceDecode(source, false);
      // The expected view: libjpeg's decode converted from the profile to sRGB, then turned as the
      // tag says.
      stored.rgb = LcmsToSrgb(p.profile, ReferenceInput::Rgb, stored.rgb);
      const RgbImage view = ViewerShows(stored, orientation);
      const RgbImage output = ReferenceDecode(ReadFileBytes(dir / "out.jpg"), false);
      ASSERT_EQ(output.width, view.width);
      ASSERT_EQ(output.height, view.height);
      // The loss of one plain quality-90 encode of the expected view; the output may fall at most
      // 0.5 dB below it.
      const double oneEncode = Psnr(ReferenceDecode(ReferenceEncode(view, false), false).rgb, view.rgb);
      EXPECT_GT(Psnr(output.rgb, view.rgb), oneEncode - 0.5);
    }
  }
}

TEST(JpegImageTest, SrgbTaggedFilesAndTheOptionOffGiveTodaysBytes) {
  TempDir dir;
  const std::string untagged = Baseline();
  // A plain decode and encode of the untagged file: the bytes every case must give.
  const std::string today = ReferenceEncode(ReferenceDecode(untagged, false), false);
  auto tagged = [](std::vector<std::pair<int, std::string>> markers) {
    JpegOptions options;
    options.markers = std::move(markers);
    return MakeJpeg(options);
  };
  // Only the first chunk is written as a marker.
  const std::string srgb = tagged({{JPEG_APP0 + 2, IccChunks(CameraSrgbProfile())[0]}});
  const std::string turnedAdobe =
      tagged({{JPEG_APP0 + 1, ExifWithOrientation(6)}, {JPEG_APP0 + 2, IccChunks(AdobeRgbProfile())[0]}});
  struct Case {
    const char* name;
    const std::string* source;
    bool keepLook;
  } cases[] = {
      {"untagged", &untagged, true},
      {"camera sRGB profile", &srgb, true},
      {"turned Adobe RGB, option off", &turnedAdobe, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir / "in.jpg", *c.source);
    TJPEGImage image;
    TBitmap bitmap;
    // Set before loading; off, the orientation and Adobe RGB profile are ignored and the output
    // equals the untagged file's.
    image.SetKeepLook(c.keepLook);
    ASSERT_EQ(RunFourSteps(image, bitmap, dir / "in.jpg", dir / "out.jpg").failedStep, 0);
    // Compared byte for byte, so no colour conversion or turn may have happened.
    EXPECT_TRUE(ReadFileBytes(dir / "out.jpg") == today);
  }
}

}  // namespace
