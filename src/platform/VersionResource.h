#pragma once
// The version record of an executable: a 52-byte fixed-file-info record in
// the ELF section ".fileversion", read in the three steps the program's
// callers expect (size, read, query of the root block). Failures leave errno
// set to the reason.

#include <cstdint>
#include <string>
#include <vector>

struct FixedFileInfo {
  std::uint32_t dwSignature;
  std::uint32_t dwStrucVersion;
  std::uint32_t dwFileVersionMS;
  std::uint32_t dwFileVersionLS;
  std::uint32_t dwProductVersionMS;
  std::uint32_t dwProductVersionLS;
  std::uint32_t dwFileFlagsMask;
  std::uint32_t dwFileFlags;
  std::uint32_t dwFileOS;
  std::uint32_t dwFileType;
  std::uint32_t dwFileSubtype;
  std::uint32_t dwFileDateMS;
  std::uint32_t dwFileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr const char* kVersionSectionName = ".fileversion";

// Size of the version record in the file, or 0 (errno: the open or read
// failure, ENOEXEC for a file that is no ELF file, ENODATA for no record).
std::uint32_t GetFileVersionInfoSize(const std::string& path);
// Reads size bytes of the record; false with errno on failure (EIO when the
// file ends before the record does).
bool GetFileVersionInfo(const std::string& path, std::uint32_t size, std::vector<char>& buffer);
// The root block: the fixed-file-info record, when the data hold a whole one
// with the right signature.
bool VerQueryRootBlock(const std::vector<char>& buffer, FixedFileInfo& info);
