/*
 * Builds and edits JPEG files for tests with libjpeg. MakeJpeg compresses a given or generated
 * Picture in memory with the requested colour space, markers and scan script, and the Exif, XMP
 * and ICC builders make marker payloads for it. The With*, Cut* and Without* functions patch a
 * finished file's frame header or segments, which they find by walking segment lengths from just
 * after SOI. ParseSegments splits a file into segments and entropy data, ReferenceDecode and
 * ReferenceEncode run libjpeg with fixed settings as a yardstick, and Psnr and StoreRows compare
 * results. A libjpeg error or a missing segment aborts the process instead of returning.
 */
#include "conversion/JpegFixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fixtures {

namespace {

// libjpeg requires that error_exit not return; aborting with the formatted message ends the run at
// the fixture that failed.
[[noreturn]] void AbortOnError(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  std::fprintf(stderr, "libjpeg error in a test fixture: %s\n", message);
  std::abort();
}

// Drops libjpeg's warnings and trace messages, so fixtures print nothing unless they fail.
void Silent(j_common_ptr) {}

// jpeg_std_error fills in every handler first; only error exit and message output are then
// replaced.
void InitErrors(jpeg_error_mgr& err) {
  jpeg_std_error(&err);
  err.error_exit = AbortOnError;
  err.output_message = Silent;
}

// Writes the low 16 bits most significant byte first, the order of JPEG segment fields and of MM
// TIFF data.
std::string Be16(int value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string Le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
// Low half first, each half little-endian: 8 becomes 08 00 00 00.
std::string Le32(unsigned value) { return Le16(static_cast<int>(value & 0xFFFF)) + Le16(static_cast<int>(value >> 16)); }

// Bytes are cast to unsigned first, so values above 127 are not sign-extended.
int ReadBe16(std::string_view bytes, std::size_t pos) {
  return (static_cast<std::uint8_t>(bytes[pos]) << 8) | static_cast<std::uint8_t>(bytes[pos + 1]);
}

// Offset of the FF of the first header segment with this marker (before the
// first SOS, where segments follow each other without entropy data).
std::size_t FindHeaderSegment(std::string_view jpeg, std::uint8_t marker) {
  // Starts past the 2-byte SOI. A length counts its own two bytes but not the FF and marker, so
  // the next segment begins 2 + length on. Asking for DA returns the SOS itself, because the match
  // is tested before the stop; any other marker not found before SOS aborts the run.
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[pos]) == 0xFF) {
    const auto found = static_cast<std::uint8_t>(jpeg[pos + 1]);
    if (found == marker) return pos;
    if (found == 0xDA) break;
    pos += 2 + static_cast<std::size_t>(ReadBe16(jpeg, pos + 2));
  }
  std::fprintf(stderr, "test fixture has no segment FF %02X\n", marker);
  std::abort();
}

std::size_t FindSof(std::string_view jpeg) {
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    const auto marker = static_cast<std::uint8_t>(jpeg[pos + 1]);
    // C0 to CF are frame markers except C4, which defines Huffman tables, C8, which is reserved,
    // and CC, which defines arithmetic conditioning.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return pos;
    pos += 2 + static_cast<std::size_t>(ReadBe16(jpeg, pos + 2));
  }
  std::abort();
}

}  // namespace

Picture MakePicture(int width, int height, int components) {
  Picture picture{width, height, components, {}};
  picture.samples.reserve(static_cast<std::size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red ramps from 40 at the left to 220 at the right and green from 30 at the top to 230 at
      // the bottom; blue alternates 90 and 170 in 16-pixel squares. A one-pixel side divides by 1
      // instead of 0.
      const int r = 40 + 180 * x / (width > 1 ? width - 1 : 1);
      const int g = 30 + 200 * y / (height > 1 ? height - 1 : 1);
      const int b = ((x / 16 + y / 16) % 2) != 0 ? 170 : 90;
      switch (components) {
        case 1:
          // Luma weights in thousandths: red 40, green 30, blue 90 give (11960 + 17610 + 10260) /
          // 1000 = 39.
          picture.samples.push_back(static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000));
          break;
        case 3:
          picture.samples.insert(picture.samples.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                         static_cast<std::uint8_t>(b)});
          break;
        case 4: {
          // CMYK pictures hold plain inks, 255 minus each colour, with no black.
          const auto inks = CmykInks(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b), false);
          picture.samples.insert(picture.samples.end(), inks.begin(), inks.end());
          break;
        }
        default:
          // Other component counts alternate green and red.
          for (int c = 0; c < components; ++c) picture.samples.push_back(static_cast<std::uint8_t>(c % 2 ? r : g));
      }
    }
  }
  return picture;
}

Picture FlatPicture(int width, int height, std::vector<std::uint8_t> sample) {
  // The sample's length sets the component count, so {128} makes a grey picture and three values a
  // colour one.
  Picture picture{width, height, static_cast<int>(sample.size()), {}};
  for (int i = 0; i < width * height; ++i) picture.samples.insert(picture.samples.end(), sample.begin(), sample.end());
  return picture;
}

// Plain inks are 255 minus each colour, with black 0. The inverted form, where 255 means no ink,
// keeps the colour values and sets black to 255. Red 200 is ink 55 plain and 200 inverted.
std::vector<std::uint8_t> CmykInks(std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool inverted) {
  if (inverted) return {red, green, blue, 255};
  return {static_cast<std::uint8_t>(255 - red), static_cast<std::uint8_t>(255 - green),
          static_cast<std::uint8_t>(255 - blue), 0};
}

std::string MakeJpeg(const JpegOptions& options) {
  // With no picture given, one is generated at the options' size; otherwise made stays empty, and
  // picture refers to whichever is used.
  const Picture made = options.picture ? Picture{} : MakePicture(options.width, options.height, options.components);
  const Picture& picture = options.picture ? *options.picture : made;

  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = &err;
  InitErrors(err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);

  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = picture.components;
  switch (picture.components) {
    case 1: cinfo.in_color_space = JCS_GRAYSCALE; break;
    case 3: cinfo.in_color_space = JCS_RGB; break;
    case 4: cinfo.in_color_space = JCS_CMYK; break;
    default: cinfo.in_color_space = JCS_UNKNOWN;
  }
  // jpeg_set_defaults picks the stored colour space and tables from in_color_space, so that must
  // be set first, and every override below must come after it.
  jpeg_set_defaults(&cinfo);
  // jpeg_set_colorspace also decides the JFIF and Adobe markers, so the explicit jfif and adobe
  // choices are applied afterwards to take effect.
  if (options.colorSpace) jpeg_set_colorspace(&cinfo, *options.colorSpace);
  // TRUE keeps the quantization tables baseline-compatible.
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.jfif) cinfo.write_JFIF_header = *options.jfif;
  if (options.adobe) cinfo.write_Adobe_marker = *options.adobe;
  cinfo.density_unit = static_cast<UINT8>(options.densityUnit);
  cinfo.X_density = static_cast<UINT16>(options.xDensity);
  cinfo.Y_density = static_cast<UINT16>(options.yDensity);
  // 1 x 1 factors on every component mean no chroma subsampling.
  if (options.sampling1x1) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  cinfo.arith_code = options.arithmetic;
  if (options.progressive) jpeg_simple_progression(&cinfo);
  if (!options.scans.empty()) {
    // scan_info points into options.scans, which outlives compression because options is held by
    // reference throughout.
    cinfo.scan_info = options.scans.data();
    cinfo.num_scans = static_cast<int>(options.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  // Markers must be written after jpeg_start_compress, which has already written SOI and any JFIF
  // or Adobe marker, and before the first scanline.
  for (const auto& [marker, payload] : options.markers)
    jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                      static_cast<unsigned>(payload.size()));
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes non-const rows but only reads input samples.
    JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + rowBytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated the buffer with malloc; its bytes are copied out before it is freed.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

std::string SizedJpeg(int width, int height, bool withExif) {
  JpegOptions options;
  options.width = width;
  options.height = height;
  // The Exif block carries orientation 1 and a small thumbnail.
  if (withExif) options.markers = {{JPEG_APP0 + 1, ExifWithThumbnail()}};
  return MakeJpeg(options);
}

std::vector<jpeg_scan_info> SeparateComponentScans(int components) {
  std::vector<jpeg_scan_info> scans;
  // One non-interleaved scan per component, covering coefficients 0 to 63 with no successive
  // approximation.
  for (int c = 0; c < components; ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
  return scans;
}

// A progressive script for component 0 only. It starts with a DC scan; then each AC coefficient k
// gets a first scan at point transform levels and refinements down to 0. With 7 levels that is 1 +
// 63 * 8 = 505 scans.
std::vector<jpeg_scan_info> ManyScansScript(int levels) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) {
    scans.push_back({1, {0, 0, 0, 0}, k, k, 0, levels});
    for (int al = levels; al > 0; --al) scans.push_back({1, {0, 0, 0, 0}, k, k, al, al - 1});
  }
  return scans;
}

std::string ExifWithThumbnail() {
  JpegOptions thumbOptions;
  thumbOptions.width = 16;
  thumbOptions.height = 12;
  const std::string thumbnail = MakeJpeg(thumbOptions);
  // TIFF header, IFD0 with the orientation, IFD1 pointing at the thumbnail.
  constexpr unsigned kIfd1 = 8 + 2 + 12 + 4;
  constexpr unsigned kThumbnail = kIfd1 + 2 + 2 * 12 + 4;
  std::string tiff = "II" + Le16(42) + Le32(8);
  // Orientation 1 as one SHORT, then the link to IFD1.
  tiff += Le16(1) + Le16(0x0112) + Le16(3) + Le32(1) + Le16(1) + Le16(0) + Le32(kIfd1);
  // Thumbnail offset and byte length as LONGs, then 0 for no further IFD.
  tiff += Le16(2) + Le16(0x0201) + Le16(4) + Le32(1) + Le32(kThumbnail) + Le16(0x0202) + Le16(4) + Le32(1) +
          Le32(static_cast<unsigned>(thumbnail.size())) + Le32(0);
  // TIFF offsets count from the byte order mark, so the 6-byte Exif header is not part of them.
  return std::string("Exif\0\0", 6) + tiff + thumbnail;
}

std::string ExifWithOrientation(int value, bool bigEndian) {
  // MM data writes every field big-endian, II data little-endian; the 32-bit writer joins two
  // 16-bit halves in the chosen order.
  auto u16 = [&](int v) { return bigEndian ? Be16(v) : Le16(v); };
  auto u32 = [&](unsigned v) {
    return bigEndian ? Be16(static_cast<int>(v >> 16)) + Be16(static_cast<int>(v & 0xFFFF)) : Le32(v);
  };
  std::string tiff = (bigEndian ? "MM" : "II") + u16(42) + u32(8);
  // Two entries in ascending tag order, so the TIFF data is 8 + 2 + 2 * 12 + 4 = 38 bytes and
  // holds nothing outside IFD0.
  tiff += u16(2);
  tiff += u16(0x010F) + u16(2) + u32(4) + std::string("Cam\0", 4);  // Make, ASCII, held inline
  tiff += u16(0x0112) + u16(3) + u32(1) + u16(value) + u16(0);     // Orientation, one SHORT
  tiff += u32(0);                                                   // no IFD1
  return std::string("Exif\0\0", 6) + tiff;
}

// A zero-terminated namespace identifier followed by an XMP packet, so tests have an APP1 payload
// that is not Exif.
std::string XmpPacket() {
  return std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:creator=\"Secret Photographer\"/>"
         "</rdf:RDF></x:xmpmeta>";
}

std::string IccProfile() {
  // A 128-byte profile header with only size, device class, colour space and signature set,
  // followed by a zero tag count.
  std::string profile(128, '\0');
  profile.replace(0, 4, std::string("\0\0\0\x80", 4));
  profile.replace(12, 4, "mntr");
  profile.replace(16, 4, "RGB ");
  profile.replace(36, 4, "acsp");
  profile += std::string("\0\0\0\0", 4);  // empty tag table
  // The 14-byte prefix is the ICC_PROFILE tag, its terminating zero and chunk 1 of 1.
  return std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
}

std::string PngFileBytes() {
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
         std::string("\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 13) + std::string("\x90\x91\x68\x36", 4) +
         std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

// A frame header holds FF, the marker, 2 length bytes, precision at 4, height at 5 and width at 7,
// all big-endian. Only the marker changes here; the data stays as encoded.
std::string WithSofMarker(std::string jpeg, std::uint8_t marker) {
  jpeg[FindSof(jpeg) + 1] = static_cast<char>(marker);
  return jpeg;
}

std::string WithPrecision(std::string jpeg, std::uint8_t bits) {
  // Only the declared sample precision changes.
  jpeg[FindSof(jpeg) + 4] = static_cast<char>(bits);
  return jpeg;
}

std::string WithWidth(std::string jpeg, int width) {
  jpeg.replace(FindSof(jpeg) + 7, 2, Be16(width));
  return jpeg;
}

std::string WithSize(std::string jpeg, int width, int height) {
  // Only the header changes; the entropy data still encodes the original picture.
  jpeg.replace(FindSof(jpeg) + 5, 2, Be16(height));
  return WithWidth(std::move(jpeg), width);
}

// The default picture's data under a frame header that claims width x height.
std::string HugeFrameJpeg(int width, int height) { return WithSize(MakeJpeg({}), width, height); }

std::string ManyScansJpeg(int width, int height, int scans) {
  JpegOptions options;
  options.components = 1;
  options.width = options.height = 8;
  options.scans = ManyScansScript(7);
  // Any prefix of the script is valid: each coefficient's first scan comes
  // before its refinements.
  options.scans.resize(static_cast<std::size_t>(scans));
  // 8 x 8 grey data under a header claiming the given size.
  return WithSize(MakeJpeg(options), width, height);
}

// Writes a small valid JPEG, then extends the file to size bytes with ftruncate. The extension
// reads as zeros and, on file systems with sparse files, takes no disk blocks. Any failed step
// aborts.
void WriteSparseJpeg(const std::string& path, std::uint64_t size) {
  const std::string jpeg = MakeJpeg({});
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size()) ||
      ftruncate(fd, static_cast<off_t>(size)) != 0 || close(fd) != 0) {
    std::fprintf(stderr, "cannot write the sparse test file %s\n", path.c_str());
    std::abort();
  }
}

std::string WithoutSegments(std::string jpeg, std::uint8_t marker) {
  std::size_t pos = 2;
  // Stops at SOS. After an erase pos stays put, because the next segment has moved down to it, so
  // runs of matching segments are all removed.
  while (pos + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[pos + 1]) != 0xDA) {
    const std::size_t length = 2 + static_cast<std::size_t>(ReadBe16(jpeg, pos + 2));
    if (static_cast<std::uint8_t>(jpeg[pos + 1]) == marker)
      jpeg.erase(pos, length);
    else
      pos += length;
  }
  return jpeg;
}

// Keeps only the header segments: no scan and no EOI.
std::string CutBeforeFirstSos(const std::string& jpeg) { return jpeg.substr(0, FindHeaderSegment(jpeg, 0xDA)); }

std::string CutInsideFirstScan(const std::string& jpeg) {
  const std::size_t sos = FindHeaderSegment(jpeg, 0xDA);
  // data is the first entropy-coded byte after the SOS header, and half the remaining bytes are
  // kept. Example: SOS at 600, length 12, 2000-byte file: data is 614, and 614 + 693 = 1307 bytes
  // remain.
  const std::size_t data = sos + 2 + static_cast<std::size_t>(ReadBe16(jpeg, sos + 2));
  return jpeg.substr(0, data + (jpeg.size() - data) / 2);
}

std::string WithSecondFrame(const std::string& jpeg) {
  const std::size_t sof = FindSof(jpeg);
  // Copies the whole frame header segment, from its FF to its last byte.
  const std::string frame = jpeg.substr(sof, 2 + static_cast<std::size_t>(ReadBe16(jpeg, sof + 2)));
  // The last two bytes are the EOI of the single scan's stream.
  return jpeg.substr(0, jpeg.size() - 2) + frame + jpeg.substr(jpeg.size() - 2);
}

// Walks the file from SOI. SOI, EOI and RST0 to RST7 carry no length; every other segment gets its
// payload without the length bytes, and an SOS also takes the entropy data after it. Parsing ends
// at EOI, at a byte that is not FF, or at a length that runs past the end; trailing receives
// whatever follows.
std::vector<Segment> ParseSegments(std::string_view jpeg, std::string* trailing) {
  std::vector<Segment> segments;
  std::size_t pos = 0;
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(jpeg[at]); };
  while (pos + 1 < jpeg.size() && byte(pos) == 0xFF) {
    while (pos + 1 < jpeg.size() && byte(pos + 1) == 0xFF) ++pos;  // fill bytes
    Segment segment;
    segment.marker = byte(pos + 1);
    pos += 2;
    if (segment.marker == 0xD8 || segment.marker == 0xD9 || (segment.marker >= 0xD0 && segment.marker <= 0xD7)) {
      segments.push_back(segment);
      // EOI ends parsing, so any bytes after it go to trailing.
      if (segment.marker == 0xD9) break;
      continue;
    }
    if (pos + 2 > jpeg.size()) break;
    const std::size_t length = static_cast<std::size_t>(ReadBe16(jpeg, pos));
    // A length under 2 or past the end stops parsing with pos just after the marker.
    if (length < 2 || pos + length > jpeg.size()) break;
    segment.payload = std::string(jpeg.substr(pos + 2, length - 2));
    pos += length;
    if (segment.marker == 0xDA) {
      const std::size_t start = pos;
      // Entropy data ends at the first FF followed by a byte that is neither a stuffed 00 nor RST0
      // to RST7, so restart markers stay inside entropyData.
      while (pos + 1 < jpeg.size() &&
             !(byte(pos) == 0xFF && byte(pos + 1) != 0x00 && !(byte(pos + 1) >= 0xD0 && byte(pos + 1) <= 0xD7)))
        ++pos;
      segment.entropyData = std::string(jpeg.substr(start, pos - start));
    }
    segments.push_back(std::move(segment));
  }
  // pos is capped at the size, so substr never starts past the end.
  if (trailing != nullptr) *trailing = std::string(jpeg.substr(pos < jpeg.size() ? pos : jpeg.size()));
  return segments;
}

// Decodes at full size with fixed settings: block smoothing, the accurate integer DCT and fancy
// upsampling. Grey output, and colour output when palette is asked for, is quantized to 236
// colours in two passes with Floyd-Steinberg dithering; each pixel is then expanded back to three
// bytes through the colour map.
RgbImage ReferenceDecode(std::string_view jpeg, bool palette) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = &err;
  InitErrors(err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_block_smoothing = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.two_pass_quantize = TRUE;
  cinfo.dither_mode = JDITHER_FS;
  if (cinfo.out_color_space == JCS_GRAYSCALE || palette) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  }
  jpeg_start_decompress(&cinfo);
  RgbImage image{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rowPointer = row.data();
    jpeg_read_scanlines(&cinfo, &rowPointer, 1);
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      if (cinfo.quantize_colors) {
        const int index = row[x];
        // A grey map has one component, whose single column supplies red, green and blue alike.
        const bool grey = cinfo.out_color_components == 1;
        image.rgb.push_back(cinfo.colormap[0][index]);
        image.rgb.push_back(cinfo.colormap[grey ? 0 : 1][index]);
        image.rgb.push_back(cinfo.colormap[grey ? 0 : 2][index]);
      } else {
        // Unquantized output is taken as three samples per pixel.
        image.rgb.insert(image.rgb.end(), row.begin() + x * 3, row.begin() + x * 3 + 3);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

// Encodes RGB at quality 90 with libjpeg's default subsampling, optionally with its simple
// progressive script.
std::string ReferenceEncode(const RgbImage& image, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = &err;
  InitErrors(err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + static_cast<std::size_t>(image.width) * 3 * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Returns 0 for mismatched or empty inputs and 99 for identical ones, otherwise 10 log10(255^2 /
  // MSE); an MSE of 1 gives about 48.1.
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint8_t> StoreRows(const PixelStore& store) {
  std::vector<std::uint8_t> bytes;
  // Takes RowBytes bytes from every row, so two stores compare equal only if their row layouts
  // match as well as their pixels.
  for (int y = 0; y < store.Height(); ++y) bytes.insert(bytes.end(), store.Row(y), store.Row(y) + store.RowBytes());
  return bytes;
}

}  // namespace fixtures
