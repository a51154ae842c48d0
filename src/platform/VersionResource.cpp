/*
 * Finds the ELF section named by kVersionSectionName by walking the section headers and looking up
 * each name in the section-name string table, then reads the section's bytes at its file offset.
 * Each public call opens the file anew and searches again; failures return with errno set to the
 * reason.
 */
#include "platform/VersionResource.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace {

// The executable, read at offsets; errno tells why a read failed.
class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  bool Ok() const { return fd_.Valid(); }
  // Reads exactly n bytes at offset; a file that ends early is EIO.
  bool ReadAt(void* data, size_t n, off_t offset) const {
    size_t done = 0;
    while (done < n) {
      // Short reads continue at offset + done, and EINTR is retried.
      ssize_t r = pread(fd_.Get(), static_cast<char*>(data) + done, n - done, offset + off_t(done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Zero bytes read means the file ended before n bytes.
      if (r == 0) {
        errno = EIO;
        return false;
      }
      done += size_t(r);
    }
    return true;
  }

 private:
  FileDescriptor fd_;
};

struct Section {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

bool FindVersionSection(const File& file, Section& found) {
  Elf64_Ehdr header;
  if (!file.ReadAt(&header, sizeof header, 0)) return false;
  // Only 64-bit ELF files pass, with header entries of the size the index arithmetic below assumes
  // and a name-table index inside the header count.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    errno = ENOEXEC;
    return false;
  }
  auto sectionHeader = [&](unsigned index, Elf64_Shdr& out) {
    // Each header is 64 bytes, so index 3 is read at e_shoff + 192.
    return file.ReadAt(&out, sizeof out, off_t(header.e_shoff + std::uint64_t(index) * sizeof out));
  };
  Elf64_Shdr names;
  if (!sectionHeader(header.e_shstrndx, names)) return false;
  const std::string wanted = kVersionSectionName;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!sectionHeader(i, section)) return false;
    // Name offsets outside the string table are skipped.
    if (section.sh_name >= names.sh_size) continue;
    char name[32] = {};
    // At most 31 bytes, and none past the table's end: with a 100-byte table and sh_name 95, 5
    // bytes are read. The zeroed buffer ends the name.
    const size_t length = std::min<std::uint64_t>(sizeof name - 1, names.sh_size - section.sh_name);
    // A name that cannot be read skips that section rather than failing the search.
    if (!file.ReadAt(name, length, off_t(names.sh_offset + section.sh_name))) continue;
    if (wanted == name) {
      found = {section.sh_offset, section.sh_size};
      return true;
    }
  }
  errno = ENODATA;
  return false;
}

}  // namespace

std::uint32_t GetFileVersionInfoSize(const std::string& path) {
  File file(path);
  Section section;
  if (!file.Ok() || !FindVersionSection(file, section)) return 0;
  // A 52-byte record passes; an empty section or one above 0xFFFF counts as no record.
  if (section.size == 0 || section.size > 0xFFFF) {
    errno = ENODATA;
    return 0;
  }
  return std::uint32_t(section.size);
}

bool GetFileVersionInfo(const std::string& path, std::uint32_t size, std::vector<char>& buffer) {
  File file(path);
  Section section;
  if (!file.Ok() || !FindVersionSection(file, section)) return false;
  // When size exceeds the section, only the section's bytes are read and the rest of the buffer
  // stays zero.
  buffer.assign(size, 0);
  return file.ReadAt(buffer.data(), std::min<std::uint64_t>(size, section.size), off_t(section.offset));
}

bool VerQueryRootBlock(const std::vector<char>& buffer, FixedFileInfo& info) {
  if (buffer.size() < sizeof info) return false;
  // Copied out rather than cast, so the buffer needs no alignment; only the signature is checked.
  std::memcpy(&info, buffer.data(), sizeof info);
  return info.dwSignature == kFixedFileInfoSignature;
}
