#pragma once
// The program version record: the working directory at start and the file
// version read back from the executable's own version record.

#include <cstdint>
#include <string>

struct ProgramVersion {
  std::string startDirectory;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;

  // Fills the record, reporting a version that cannot be read.
  static ProgramVersion Read();
};

void SetApplicationTitle(const std::string& caption);
std::string BuildTitle(const ProgramVersion& version, const std::string& caption);
