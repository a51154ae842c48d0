#include "conversion/JpegCodec.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "conversion/ColourProfile.h"
#include "conversion/ExifOrientation.h"
#include "conversion/PixelOrientation.h"
#include "platform/Exceptions.h"
#include "platform/MemoryLimit.h"

namespace {

std::size_t memoryLimit = 0;

// libjpeg keeps its large buffers (a progressive file's coefficients, the
// two-pass quantizer's picture) within this; past it, having no backing
// store, it fails with JERR_NO_BACKING_STORE.
void LimitWorkingMemory(j_common_ptr cinfo, std::size_t bytes) {
  const std::size_t capped = std::min(bytes, static_cast<std::size_t>(LONG_MAX));
  // 0 would mean no limit at all.
  cinfo->mem->max_memory_to_use = std::max(1L, static_cast<long>(capped));
}

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Warnings (corrupt data, premature end of data) are not reported.
void OutputMessage(j_common_ptr) {}

void InitErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
}

// libjpeg's text for the error it last raised.
std::string MessageOf(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  return buffer;
}

// Runs body and returns false when libjpeg raised a fatal error inside it.
// The longjmp skips body's frames, so body must create no object with a
// destructor; every C++ object it uses lives in the caller.
template <typename Body>
bool RunGuarded(ErrorManager& err, Body& body) {
  if (setjmp(err.jump) != 0) return false;
  body();
  return true;
}

class Decompressor {
 public:
  Decompressor() {
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrorManager(err);
    cinfo.err = &err.pub;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Releases the libjpeg context, then throws the error it reported.
  [[noreturn]] void Fail(int code, std::string cause) {
    jpeg_destroy_decompress(&cinfo);
    throw EJPEG(code, std::move(cause));
  }
  [[noreturn]] void Fail() {
    if (err.pub.msg_code == kTooManyScansCode) Fail(kTooManyScansCode, "too many scans");
    Fail(err.pub.msg_code, MessageOf(reinterpret_cast<j_common_ptr>(&cinfo)));
  }

  jpeg_decompress_struct cinfo;
  ErrorManager err;
};

class Compressor {
 public:
  Compressor() {
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrorManager(err);
    cinfo.err = &err.pub;
  }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  [[noreturn]] void Fail() {
    const int code = err.pub.msg_code;
    std::string cause = MessageOf(reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_destroy_compress(&cinfo);
    throw EJPEG(code, std::move(cause));
  }

  jpeg_compress_struct cinfo;
  ErrorManager err;
};

void LimitScans(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    cinfo->err->msg_code = kTooManyScansCode;
    cinfo->err->error_exit(cinfo);
  }
}

// Segments kept whole while the header is read: APP1 for the Exif block,
// APP2 for the ICC profile's chunks.
constexpr unsigned kWholeSegment = 0xFFFF;

void ReadHeaderFromMemory(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size,
                          bool saveLookMarkers = false) {
  jpeg_create_decompress(cinfo);
  if (saveLookMarkers) {
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, kWholeSegment);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, kWholeSegment);
  }
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
}

// The orientation of the first Exif APP1 segment; later ones are ignored.
ExifOrientation SavedOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
    const std::span<const std::uint8_t> payload(marker->data, marker->data_length);
    if (marker->marker == JPEG_APP0 + 1 && IsExifPayload(payload)) return ReadExifOrientation(payload);
  }
  return ExifOrientation::Upright;
}

struct MallocFreer {
  void operator()(void* block) const { std::free(block); }
};

// Four-component output of libjpeg is CMYK (YCCK is converted to it by the
// library). Files with an Adobe marker store the inks inverted, as Adobe's
// programs write them; others store the inks themselves.
void CmykRowToRgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

enum class DecodedAs { Indexed, Rgb, Cmyk };

// The encoder's destination: one growing block of memory.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  ByteBuffer* out;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->out->Data();
  dest->pub.free_in_buffer = dest->out->Capacity();
}

boolean GrowDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // libjpeg calls this only when the whole block is full.
  const std::size_t used = dest->out->Capacity();
  if (!dest->out->Reserve(used < 4096 ? 8192 : used * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->out->Data() + used;
  dest->pub.free_in_buffer = dest->out->Capacity() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  dest->out->Resize(dest->out->Capacity() - dest->pub.free_in_buffer);
}

// Rows of an indexed store are expanded through the palette this many at a
// time, one iMCU row of 4:2:0 output.
constexpr int kExpandRows = 16;

// A turned picture is decoded this many rows at a time, one tile of the
// turn high, so that each row of the upright store receives whole cache
// lines from a band.
constexpr JDIMENSION kBandRows = kTurnTile;

void ExpandIndexedRow(const PixelStore& pixels, int y, std::uint8_t* out) {
  const std::uint8_t* in = pixels.Row(y);
  const auto& palette = pixels.Palette();
  for (int x = 0; x < pixels.Width(); ++x, out += 3) {
    const TPaletteEntry& entry = palette[in[x]];
    out[0] = entry.red;
    out[1] = entry.green;
    out[2] = entry.blue;
  }
}

}  // namespace

std::size_t JpegMemoryLimit() {
  if (memoryLimit != 0) return memoryLimit;
  return static_cast<std::size_t>(std::min<std::uint64_t>(AvailableMemory(), SIZE_MAX));
}

void SetJpegMemoryLimit(std::size_t bytes) { memoryLimit = bytes; }

bool IsOutOfMemoryFailure(const std::exception& e) {
  if (dynamic_cast<const EOutOfMemory*>(&e) != nullptr || dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    return true;
  const auto* jpeg = dynamic_cast<const EJPEG*>(&e);
  return jpeg != nullptr && (jpeg->Code() == JERR_OUT_OF_MEMORY || jpeg->Code() == JERR_NO_BACKING_STORE);
}

JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size) {
  Decompressor d;
  JpegHeader header;
  auto body = [&] {
    ReadHeaderFromMemory(&d.cinfo, data, size);
    header.multipleScans = jpeg_has_multiple_scans(&d.cinfo);
  };
  if (!RunGuarded(d.err, body)) d.Fail();
  header.width = static_cast<int>(d.cinfo.image_width);
  header.height = static_cast<int>(d.cinfo.image_height);
  return header;
}

std::shared_ptr<PixelStore> DecodeJpeg(const std::uint8_t* data, std::size_t size,
                                       const JpegDecodeOptions& options) {
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = LimitScans;

  JOCTET* iccData = nullptr;
  unsigned int iccSize = 0;
  auto readHeader = [&] {
    ReadHeaderFromMemory(&cinfo, data, size, options.keepLook);
    // Fails, leaving no profile, when a chunk is missing or inconsistent.
    if (options.keepLook && !jpeg_read_icc_profile(&cinfo, &iccData, &iccSize)) iccData = nullptr;
  };
  if (!RunGuarded(d.err, readHeader)) d.Fail();
  const std::unique_ptr<JOCTET, MallocFreer> icc(iccData);
  const ExifOrientation orientation = options.keepLook ? SavedOrientation(cinfo) : ExifOrientation::Upright;

  DecodedAs decodedAs;
  switch (cinfo.out_color_space) {
    case JCS_GRAYSCALE:
      decodedAs = DecodedAs::Indexed;
      break;
    case JCS_RGB:
      decodedAs = options.paletteOutput ? DecodedAs::Indexed : DecodedAs::Rgb;
      break;
    case JCS_CMYK:
      // libjpeg's two-pass quantizer takes three channels only, so these stay
      // 24-bit also when palette output is on.
      decodedAs = DecodedAs::Cmyk;
      break;
    default:
      // A component count libjpeg has no colour space for.
      d.Fail(JERR_CONVERSION_NOTIMPL, "no colour space for " + std::to_string(cinfo.num_components) + " components");
  }

  // Both checks come before jpeg_start_decompress, which takes a progressive
  // source's whole coefficient buffer.
  const std::uint64_t pixelCount = std::uint64_t(cinfo.image_width) * cinfo.image_height;
  const std::uint64_t storeBytes = pixelCount * (decodedAs == DecodedAs::Indexed ? 1 : 3);
  if (storeBytes > kLargeFrameBytes && size < pixelCount / kMaxPixelsPerFileByte)
    d.Fail(kImplausibleFrameCode, std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
                                      " pixels from " + std::to_string(size) + " bytes");

  std::shared_ptr<const ColourConversion> colour;
  if (icc != nullptr) {
    DecodedColour decodedColour = DecodedColour::Rgb;
    if (decodedAs == DecodedAs::Cmyk)
      decodedColour = cinfo.saw_Adobe_marker ? DecodedColour::InvertedCmyk : DecodedColour::Cmyk;
    else if (cinfo.out_color_space == JCS_GRAYSCALE)
      decodedColour = DecodedColour::Grey;
    try {
      colour = ColourConversion::FromProfile({icc.get(), iccSize}, decodedColour);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("no memory for the colour conversion");
    }
  }

  const std::size_t available = JpegMemoryLimit();
  if (storeBytes >= available) throw EOutOfMemory();

  auto start = [&] {
    LimitWorkingMemory(reinterpret_cast<j_common_ptr>(&cinfo), available - storeBytes);
    cinfo.progress = &progress;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.do_block_smoothing = options.smoothing ? TRUE : FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.buffered_image = FALSE;
    cinfo.two_pass_quantize = TRUE;
    cinfo.dither_mode = JDITHER_FS;
    if (decodedAs == DecodedAs::Indexed) {
      cinfo.quantize_colors = TRUE;
      cinfo.desired_number_of_colors = 236;
    }
    jpeg_start_decompress(&cinfo);
  };
  if (!RunGuarded(d.err, start)) d.Fail();

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const int channels = decodedAs == DecodedAs::Indexed ? 1 : decodedAs == DecodedAs::Rgb ? 3 : 4;
  // The rows below are sized from these; anything else would write past them.
  if (cinfo.output_components != channels || cinfo.output_width != cinfo.image_width ||
      cinfo.output_height != cinfo.image_height)
    d.Fail(JERR_CONVERSION_NOTIMPL, "unexpected output format");

  // A turned picture is decoded into a band of rows, which is then placed
  // upright in the store; it is never held whole as stored.
  const bool turned = orientation != ExifOrientation::Upright;
  const bool swap = SwapsSides(orientation);
  std::shared_ptr<PixelStore> pixels =
      PixelStore::Create(swap ? height : width, swap ? width : height,
                         decodedAs == DecodedAs::Indexed ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  if (decodedAs == DecodedAs::Indexed) {
    auto& palette = pixels->Palette();
    const bool grey = cinfo.out_color_components == 1;
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
      palette[i].red = cinfo.colormap[0][i];
      palette[i].green = cinfo.colormap[grey ? 0 : 1][i];
      palette[i].blue = cinfo.colormap[grey ? 0 : 2][i];
    }
    pixels->SetPaletteSize(cinfo.actual_number_of_colors);
  }

  // Where decoded rows go: the store's rows, or for a turned picture a band
  // of kBandRows rows, the store being laid out upright.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (decodedAs == DecodedAs::Indexed ? 1 : 3);
  const JDIMENSION bandRows = std::max<JDIMENSION>(kBandRows, cinfo.rec_outbuf_height);
  std::vector<JSAMPROW> rows;
  std::vector<JSAMPLE> band;
  std::vector<JSAMPLE> cmyk;
  std::vector<JSAMPROW> cmykRows;
  try {
    if (turned) {
      band.resize(rowBytes * bandRows);
      rows.resize(bandRows);
      for (JDIMENSION i = 0; i < bandRows; ++i) rows[i] = band.data() + rowBytes * i;
    } else {
      rows.resize(static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) rows[y] = pixels->Row(y);
    }
    if (decodedAs == DecodedAs::Cmyk) {
      const std::size_t cmykRowBytes = static_cast<std::size_t>(width) * 4;
      cmyk.resize(cmykRowBytes * cinfo.rec_outbuf_height);
      cmykRows.resize(cinfo.rec_outbuf_height);
      for (int i = 0; i < cinfo.rec_outbuf_height; ++i) cmykRows[i] = cmyk.data() + cmykRowBytes * i;
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }

  const bool inverted = cinfo.saw_Adobe_marker;
  // Decodes up to `wanted` rows into target (rows of consecutive memory) and
  // converts their colours while they are in the cache; returns how many.
  auto readConverted = [&](JSAMPROW* target, JDIMENSION wanted) -> JDIMENSION {
    if (decodedAs == DecodedAs::Cmyk) {
      const JDIMENSION n =
          jpeg_read_scanlines(&cinfo, cmykRows.data(), std::min<JDIMENSION>(wanted, cmykRows.size()));
      if (colour != nullptr)
        colour->ConvertCmyk(cmyk.data(), target[0], static_cast<std::size_t>(n) * cinfo.output_width);
      else
        for (JDIMENSION i = 0; i < n; ++i) CmykRowToRgb(cmykRows[i], target[i], cinfo.output_width, inverted);
      return n;
    }
    const JDIMENSION n = jpeg_read_scanlines(&cinfo, target, wanted);
    if (colour != nullptr && decodedAs == DecodedAs::Rgb)
      colour->ConvertRgb(target[0], static_cast<std::size_t>(n) * cinfo.output_width);
    return n;
  };
  auto readRows = [&] {
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION y = cinfo.output_scanline;
      JSAMPROW* target = turned ? rows.data() : rows.data() + y;
      const JDIMENSION wanted = turned ? std::min(bandRows, cinfo.output_height - y) : cinfo.output_height - y;
      JDIMENSION got = 0;
      while (got < wanted) {
        const JDIMENSION n = readConverted(target + got, wanted - got);
        if (n == 0) break;
        got += n;
      }
      if (turned && got > 0)
        PlaceRows(target[0], rowBytes, static_cast<int>(y), static_cast<int>(got), orientation, *pixels);
      if (got < wanted) break;
    }
    // Fails with "too little data" if the rows above stopped short.
    jpeg_finish_decompress(&cinfo);
  };
  if (!RunGuarded(d.err, readRows)) d.Fail();

  if (colour != nullptr && decodedAs == DecodedAs::Indexed)
    colour->ConvertPalette(std::span(pixels->Palette().data(), static_cast<std::size_t>(pixels->PaletteSize())));
  return pixels;
}

ByteBuffer EncodeJpeg(const PixelStore& pixels, const JpegEncodeOptions& options) {
  const int width = pixels.Width();
  const int height = pixels.Height();
  ByteBuffer out;
  std::vector<JSAMPROW> rows;
  std::vector<JSAMPLE> expanded;
  try {
    // A photograph at quality 90 takes well under half a byte per pixel; the
    // untouched rest of the reservation costs no memory.
    if (!out.Reserve(static_cast<std::size_t>(width) * height / 2 + 65536)) throw std::bad_alloc();
    if (pixels.Format() == TPixelFormat::pf24bit) {
      // libjpeg only reads the rows it is given, so they come straight from
      // the shared store.
      rows.resize(static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) rows[y] = const_cast<JSAMPROW>(pixels.Row(y));
    } else {
      const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
      expanded.resize(rowBytes * kExpandRows);
      rows.resize(kExpandRows);
      for (int i = 0; i < kExpandRows; ++i) rows[i] = expanded.data() + rowBytes * i;
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }

  Compressor c;
  jpeg_compress_struct& cinfo = c.cinfo;
  MemoryDestination dest{};
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = GrowDestination;
  dest.pub.term_destination = TermDestination;
  dest.out = &out;
  const bool indexed = pixels.Format() == TPixelFormat::pf8bit;

  const std::size_t available = JpegMemoryLimit();
  auto body = [&] {
    jpeg_create_compress(&cinfo);
    LimitWorkingMemory(reinterpret_cast<j_common_ptr>(&cinfo), available);
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      const JDIMENSION y = cinfo.next_scanline;
      if (indexed) {
        JDIMENSION n = cinfo.image_height - y;
        if (n > kExpandRows) n = kExpandRows;
        for (JDIMENSION i = 0; i < n; ++i) ExpandIndexedRow(pixels, static_cast<int>(y + i), rows[i]);
        jpeg_write_scanlines(&cinfo, rows.data(), n);
      } else {
        jpeg_write_scanlines(&cinfo, rows.data() + y, cinfo.image_height - y);
      }
    }
    jpeg_finish_compress(&cinfo);
  };
  if (!RunGuarded(c.err, body)) c.Fail();
  return out;
}
