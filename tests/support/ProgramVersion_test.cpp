/*
 * Checks how the program's version record is read from an executable and turned into a window
 * title and an error caption. ReadProgramVersion returns a reading with the two version words, the
 * start directory, a failure kind and an errno-style code. The tests run it on the built
 * executable and on copies whose record is removed, moved or broken.
 */
#include "support/ProgramVersion.h"

#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

// The major number is the high 16 bits of fileVersionMS and the minor the low 16. The minor is
// padded to two digits only below 10, so 3 and 7 give 3.07 while 1 and 100 give 1.100.
TEST(BuildTitleTest, MinorHasTwoDigitsBelow100) {
  struct Case {
    unsigned major, minor;
    const char* title;
  } cases[] = {
      {1, 1, "Pelorin  ver. 1.01"},  {1, 10, "Pelorin  ver. 1.10"},  {1, 99, "Pelorin  ver. 1.99"},
      {1, 100, "Pelorin  ver. 1.100"}, {2, 0, "Pelorin  ver. 2.00"}, {3, 7, "Pelorin  ver. 3.07"},
      {3, 120, "Pelorin  ver. 3.120"}, {0, 0, "Pelorin  ver. 0.00"},
      {65535, 65535, "Pelorin  ver. 65535.65535"},
  };
  for (const Case& c : cases) {
    ProgramVersion version;
    version.fileVersionMS = (c.major << 16) | c.minor;
    version.fileVersionLS = 0xFFFFFFFF;  // never shown
    EXPECT_EQ(BuildTitle(version, "Pelorin"), c.title);
  }
}

TEST(ProgramVersionTest, BuiltProgramCarriesVersion1_1_2_20) {
  const VersionReading reading = ReadProgramVersion(PELORIN_EXECUTABLE);
  EXPECT_EQ(reading.failure, VersionFailure::None);
  // 65537 is 1 << 16 | 1, that is version 1.1; the second word packs 2 and 20 the same way.
  EXPECT_EQ(reading.version.fileVersionMS, 65537u);
  EXPECT_EQ(reading.version.fileVersionLS, (2u << 16) | 20u);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The start directory is expected to equal the test process's current working directory.
  EXPECT_EQ(reading.version.startDirectory, cwd);
}

// Moves the version record's data past the end of the file.
void MoveVersionDataPastTheEnd(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  Elf64_Shdr names;
  // The section-name string table is found through e_shstrndx, so each section's name can be
  // compared below.
  std::memcpy(&names, bytes.data() + header.e_shoff + header.e_shstrndx * sizeof names, sizeof names);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    char* at = bytes.data() + header.e_shoff + i * sizeof section;
    std::memcpy(&section, at, sizeof section);
    if (std::strcmp(bytes.data() + names.sh_offset + section.sh_name, ".fileversion") == 0) {
      // Only the offset changes: the section now starts 10 bytes before the file ends, and its
      // data is expected to run past the end.
      section.sh_offset = bytes.size() - 10;
      std::memcpy(at, &section, sizeof section);
    }
  }
  WriteFileBytes(path, bytes);
}

void RunCommand(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Each failure kind maps to a fixed caption, and a zero error means the code is not checked. The
// missing-file case copies nothing, so the path does not exist. On every failure the version words
// stay zero, but the start directory is still filled in.
TEST(ProgramVersionTest, EachUnreadableRecordGivesItsFailureAndCode) {
  struct Case {
    const char* what;
    VersionFailure failure;
    int error;
    const char* caption;
  } cases[] = {
      {"no record", VersionFailure::Size, ENODATA, "エラーコード：UTL-002　　GetFileVersionInfoSize 失敗"},
      {"record past the end", VersionFailure::Read, EIO, "エラーコード：UTL-003　　GetFileVersionInfo 異常終了"},
      {"bad signature", VersionFailure::Query, 0, "エラーコード：UTL-004　　VerQueryValue 戻り値０"},
      {"no such file", VersionFailure::Size, ENOENT, "エラーコード：UTL-002　　GetFileVersionInfoSize 失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string exe = dir / "pelorin";
    const std::string what = c.what;
    if (what == "no record") {
      CopyWithoutVersionRecord(PELORIN_EXECUTABLE, exe);
    } else if (what == "record past the end") {
      RunCommand("cp '" PELORIN_EXECUTABLE "' '" + exe + "'");
      MoveVersionDataPastTheEnd(exe);
    } else if (what == "bad signature") {
      CopyWithBrokenVersionSignature(PELORIN_EXECUTABLE, exe);
    }
    const VersionReading reading = ReadProgramVersion(exe);
    EXPECT_EQ(reading.failure, c.failure);
    if (c.error != 0) {
      EXPECT_EQ(reading.error, c.error);
    }
    EXPECT_EQ(reading.version.fileVersionMS, 0u);
    EXPECT_FALSE(reading.version.startDirectory.empty());
    EXPECT_EQ(VersionFailureCaption(reading.failure), c.caption);
  }
}

}  // namespace
