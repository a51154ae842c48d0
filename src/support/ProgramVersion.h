#pragma once
// The program version record: the working directory at start and the file
// version read back from the executable's own version record, and the
// window caption made from it.

#include <cstdint>
#include <string>

struct ProgramVersion {
  std::string startDirectory;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
};

// Which of the three reads of the version record failed, if any.
enum class VersionFailure { None, Size, Read, Query };

struct VersionReading {
  ProgramVersion version;  // the start directory always; the file version when read
  VersionFailure failure = VersionFailure::None;
  int error = 0;  // errno of a failed size or read step
};

// Reads the record of the running executable (or of the given one).
VersionReading ReadProgramVersion();
VersionReading ReadProgramVersion(const std::string& executable);

// The caption of the code a failed read is reported with (UTL-002 to UTL-004).
std::string VersionFailureCaption(VersionFailure failure);
inline constexpr const char* kVersionFailedText = "バージョン情報の取得に失敗しました。\n大きな問題はありません。";

// caption + "  ver. " + major.minor, the minor with two digits below 100.
std::string BuildTitle(const ProgramVersion& version, const std::string& caption);
