/*
 * Finds the orientation tag among the entries of IFD0 in the TIFF structure that follows the Exif
 * header. TiffReader reads 16- and 32-bit values in the byte order the TIFF header names. Every
 * offset is counted from the start of that TIFF header.
 */
#include "conversion/ExifOrientation.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntryBytes = 12;

// Reads the TIFF structure after the Exif header; every read is checked.
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    // Written as a subtraction so that offset + length cannot overflow.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    const unsigned a = bytes_[at], b = bytes_[at + 1];
    return static_cast<std::uint16_t>(bigEndian_ ? a << 8 | b : b << 8 | a);
  }
  std::uint32_t U32(std::size_t at) const {
    // The two halves are taken in the file's order: in big-endian the high half comes first.
    const std::uint32_t high = U16(bigEndian_ ? at : at + 2), low = U16(bigEndian_ ? at + 2 : at);
    return high << 16 | low;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

}  // namespace

bool IsExifPayload(std::span<const std::uint8_t> app1) {
  // The 8 bytes required after the header are the TIFF header, so the reads at tiff offsets 0 to 7
  // below need no check.
  return app1.size() >= sizeof kExifHeader + 8 && std::memcmp(app1.data(), kExifHeader, sizeof kExifHeader) == 0;
}

ExifOrientation ReadExifOrientation(std::span<const std::uint8_t> app1) {
  if (!IsExifPayload(app1)) return ExifOrientation::Upright;
  const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExifHeader);
  bool bigEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    bigEndian = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    bigEndian = true;
  else
    return ExifOrientation::Upright;
  const TiffReader reader(tiff, bigEndian);
  // 42 follows the byte-order mark in every TIFF header. For "MM" the bytes are 00 2A.
  if (reader.U16(2) != 42) return ExifOrientation::Upright;

  const std::uint32_t ifd0 = reader.U32(4);
  if (!reader.Fits(ifd0, 2)) return ExifOrientation::Upright;
  const unsigned entries = reader.U16(ifd0);
  for (unsigned i = 0; i < entries; ++i) {
    // Computed in 64 bits so an offset near 2^32 plus up to 65535 entries cannot wrap. The first
    // entry that does not fit ends the search.
    const std::uint64_t entry = std::uint64_t{ifd0} + 2 + std::uint64_t{i} * kEntryBytes;
    if (!reader.Fits(entry, kEntryBytes)) break;
    const auto at = static_cast<std::size_t>(entry);
    if (reader.U16(at) != kOrientationTag) continue;
    // One SHORT, held in the first two bytes of the value field.
    if (reader.U16(at + 2) != kTypeShort || reader.U32(at + 4) != 1) break;
    const unsigned value = reader.U16(at + 8);
    if (value >= 1 && value <= 8) return static_cast<ExifOrientation>(value);
    break;
  }
  return ExifOrientation::Upright;
}
