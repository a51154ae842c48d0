/*
 * Records the working directory, then reads the executable's version record in three steps: size,
 * read, then query of the root block. The first step that fails stops the reading and is named in
 * the result. The caption for that failure and the window title come from separate functions.
 */
#include "support/ProgramVersion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/ModulePath.h"
#include "platform/VersionResource.h"

namespace {

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // The buffer doubles while getcwd reports ERANGE; any other error gives an empty directory.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

VersionReading ReadProgramVersion() { return ReadProgramVersion(ModulePath()); }

VersionReading ReadProgramVersion(const std::string& executable) {
  VersionReading reading;
  // This is filled before any version step, so even a failed reading carries it.
  reading.version.startDirectory = CurrentDirectory();

  const std::uint32_t size = GetFileVersionInfoSize(executable);
  if (size == 0) {
    reading.failure = VersionFailure::Size;
    // errno is taken right after the failing call, before other calls can change it.
    reading.error = errno;
    return reading;
  }
  std::vector<char> buffer;
  if (!GetFileVersionInfo(executable, size, buffer)) {
    reading.failure = VersionFailure::Read;
    reading.error = errno;
    return reading;
  }
  FixedFileInfo info;
  if (!VerQueryRootBlock(buffer, info)) {
    // No errno is recorded for this step, so error stays 0.
    reading.failure = VersionFailure::Query;
    return reading;
  }
  reading.version.fileVersionMS = info.dwFileVersionMS;
  reading.version.fileVersionLS = info.dwFileVersionLS;
  return reading;
}

std::string VersionFailureCaption(VersionFailure failure) {
  switch (failure) {
    case VersionFailure::None: return {};
    case VersionFailure::Size: return "エラーコード：UTL-002　　GetFileVersionInfoSize 失敗";
    case VersionFailure::Read: return "エラーコード：UTL-003　　GetFileVersionInfo 異常終了";
    case VersionFailure::Query: return "エラーコード：UTL-004　　VerQueryValue 戻り値０";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string BuildTitle(const ProgramVersion& version, const std::string& caption) {
  // Only fileVersionMS is used. For example, 0x00010005 gives "1.05", and a minor of 123 gives
  // "1.123".
  const unsigned major = version.fileVersionMS >> 16;
  const unsigned minor = version.fileVersionMS & 0xFFFF;
  char buffer[512];
  if (minor < 100)
    std::snprintf(buffer, sizeof buffer, "%s  ver. %u.%02u", caption.c_str(), major, minor);
  else
    std::snprintf(buffer, sizeof buffer, "%s  ver. %u.%u", caption.c_str(), major, minor);
  return buffer;
}
