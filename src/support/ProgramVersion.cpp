#include "support/ProgramVersion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/Application.h"
#include "platform/ModulePath.h"
#include "platform/VersionResource.h"
#include "platform/WinTypes.h"
#include "support/ErrorLog.h"

namespace {

constexpr const char* kVersionFailedText = "バージョン情報の取得に失敗しました。\n大きな問題はありません。";

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

ProgramVersion ProgramVersion::Read() {
  ProgramVersion version;
  version.startDirectory = CurrentDirectory();
  const std::string module = ModulePath();

  const std::uint32_t size = GetFileVersionInfoSize(module);
  if (size == 0) {
    const int error = errno;
    ReportError(kVersionFailedText, "エラーコード：UTL-002　　GetFileVersionInfoSize 失敗",
                MB_ICONWARNING);
    LogLastError(error);
    return version;
  }
  std::vector<char> buffer;
  if (!GetFileVersionInfo(module, size, buffer)) {
    const int error = errno;
    ReportError(kVersionFailedText, "エラーコード：UTL-003　　GetFileVersionInfo 異常終了",
                MB_ICONWARNING);
    LogLastError(error);
    return version;
  }
  FixedFileInfo info;
  if (!VerQueryRootBlock(buffer, info)) {
    ReportError(kVersionFailedText, "エラーコード：UTL-004　　VerQueryValue 戻り値０", MB_ICONWARNING);
    return version;
  }
  version.fileVersionMS = info.dwFileVersionMS;
  version.fileVersionLS = info.dwFileVersionLS;
  return version;
}

void SetApplicationTitle(const std::string& caption) { Application::SetTitle(caption); }

std::string BuildTitle(const ProgramVersion& version, const std::string& caption) {
  const unsigned major = version.fileVersionMS >> 16;
  const unsigned minor = version.fileVersionMS & 0xFFFF;
  char buffer[512];
  if (minor < 100)
    std::snprintf(buffer, sizeof buffer, "%s  ver. %u.%02u", caption.c_str(), major, minor);
  else
    std::snprintf(buffer, sizeof buffer, "%s  ver. %u.%u", caption.c_str(), major, minor);
  return buffer;
}
