// The installed tree: the build put into a scratch prefix by cmake --install,
// run from there as a user would, and the Debian package cpack makes of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "conversion/JpegFixtures.h"

namespace {

using namespace std::chrono_literals;

// Everything a display could be reached through, for a start without one.
const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Every test starts from a fresh cmake --install of the build tree into root_/prefix.
class InstalledTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Others may pass through the scratch folder to the program.
    chmod(root_.Path().c_str(), 0755);
    const ProcessResult install =
        RunProgram(PELORIN_CMAKE_COMMAND, {"--install", PELORIN_BINARY_DIR, "--prefix", prefix_});
    // An ASSERT failure in SetUp skips the test body.
    ASSERT_EQ(install.exitCode, std::optional<int>(0)) << install.out << install.err;
  }

  TempDir root_;
  // This depends on root_ being declared, and so built, first.
  std::string prefix_ = root_ / "prefix";
};

TEST_F(InstalledTreeTest, EveryPartInItsPlaceAndTheToolRunsWithoutADisplay) {
  // Checks only that each file can be executed by the current user.
  for (const char* program : {"bin/pelorin", "bin/pelorin-strip"})
    EXPECT_EQ(access((prefix_ + "/" + program).c_str(), X_OK), 0) << program;
  EXPECT_EQ(ReadFileBytes(prefix_ + "/share/applications/pelorin.desktop"),
            ReadFileBytes(PELORIN_SOURCE_DIR "/resources/pelorin.desktop"));
  EXPECT_EQ(ReadFileBytes(prefix_ + "/share/icons/hicolor/64x64/apps/pelorin.png"),
            ReadFileBytes(PELORIN_SOURCE_DIR "/resources/pelorin.png"));
  // Only the first two bytes, the gzip header, are compared, not the page itself.
  EXPECT_EQ(ReadFileBytes(prefix_ + "/share/man/man1/pelorin-strip.1.gz").substr(0, 2), "\x1F\x8B");

  std::filesystem::create_directories(root_ / "photos");
  std::filesystem::create_directories(root_ / "home");
  // These use default fixture options; the decoded width of 67 checked below comes from those
  // defaults.
  WriteFileBytes(root_ / "photos/a.jpg", fixtures::MakeJpeg({}));
  WriteFileBytes(root_ / "photos/b.jpg", fixtures::MakeJpeg({}));
  ProcessOptions options;
  // With every display variable removed, the tool must still start, since it links neither Qt Gui
  // nor Widgets.
  options.unset = kDisplayVariables;
  options.env = {"HOME=" + root_ / "home"};
  options.workingDirectory = root_.Path();
  const std::string tool = prefix_ + "/bin/pelorin-strip";
  // photos/c.jpg does not exist, so the exit code is 1, while a.jpg and b.jpg are still written.
  ProcessResult result = RunProgram(tool, {"-o", "out", "photos/a.jpg", "photos/b.jpg", "photos/c.jpg"}, options);
  EXPECT_EQ(result.exitCode, std::optional<int>(1));
  EXPECT_EQ(result.err, "pelorin-strip: 018 photos/c.jpg: No such file or directory\n");
  for (const char* output : {"out/a.jpg", "out/b.jpg"})
    EXPECT_EQ(fixtures::ReferenceDecode(ReadFileBytes(root_ / output), false).width, 67) << output;
  // No error log and no settings file, beside the program or elsewhere.
  for (const std::string& folder : {prefix_ + "/bin", root_ / "home", root_.Path()})
    for (const char* name : {"error.txt", "pelorin.ini", "pelorin-strip.ini"})
      EXPECT_FALSE(FileExists(folder + "/" + name)) << folder << "/" << name;
  EXPECT_FALSE(FileExists(root_ / "home/.config"));

  result = RunProgram(tool, {"--version"}, options);
  // The version line goes to standard output.
  EXPECT_EQ(result.out, "pelorin-strip 1.1.2.20\n");

  // The engine alone: neither Qt Gui nor Qt Widgets is even linked.
  result = RunProgram("/usr/bin/ldd", {tool});
  // The library check reads ldd's output for the tool.
  ASSERT_EQ(result.exitCode, std::optional<int>(0));
  EXPECT_NE(result.out.find("libjpeg"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("libQt6Gui"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("libQt6Widgets"), std::string::npos) << result.out;
}

// bin/ of an installed copy cannot be written to by its user: the window
// keeps its settings in the user's configuration folder instead.
TEST_F(InstalledTreeTest, TheWindowInAReadOnlyBinKeepsItsSettingsInTheConfigFolder) {
  // Each folder is private (0700) to whoever will run the window.
  const std::string user = root_ / "user";
  for (const char* folder : {"", "/runtime", "/home"}) {
    std::filesystem::create_directories(user + folder);
    chmod((user + folder).c_str(), 0700);
  }
  ProcessOptions options;
  // Permission bits do not stop root from writing, so as root the window runs as nobody with the
  // folders owned by it. Otherwise bin is simply made read-only.
  if (geteuid() == 0) {
    for (const char* folder : {"", "/runtime", "/home"})
      ASSERT_EQ(chown((user + folder).c_str(), kNobody, kNobody), 0);
    options.user = kNobody;
  } else {
    chmod((prefix_ + "/bin").c_str(), 0555);
  }
  options.unset = kDisplayVariables;
  // The nested configuration folder does not exist beforehand; the settings file is expected to
  // appear in it anyway.
  options.env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + user + "/runtime", "HOME=" + user + "/home",
                 "XDG_CONFIG_HOME=" + user + "/config/nested"};
  options.workingDirectory = user + "/home";
  PipedProcess window(prefix_ + "/bin/pelorin", {}, options);
  // The instance lock shows that the window is up. SIGTERM then closes it the way a session end
  // does.
  ASSERT_TRUE(WaitForInstanceLock(user + "/runtime", 60s));
  kill(window.Pid(), SIGTERM);
  const ProcessResult result = window.Finish(60s);
  // bin is made writable again right after the run, before any expectation is checked.
  chmod((prefix_ + "/bin").c_str(), 0755);
  EXPECT_EQ(result.exitCode, std::optional<int>(0)) << result.err;

  const std::string ini = ReadFileBytes(user + "/config/nested/pelorin/pelorin.ini");
  // rfind with position 0 tests only that the file starts with the section header.
  EXPECT_EQ(ini.rfind("[SETTING]\r\n", 0), 0u) << ini;
  EXPECT_FALSE(FileExists(prefix_ + "/bin/pelorin.ini"));
  EXPECT_FALSE(FileExists(user + "/home/pelorin.ini"));
}

// cpack builds the Debian package from the installed configuration into root_/package.
TEST_F(InstalledTreeTest, TheDebianPackageHoldsTheTreeAndNamesWhatItNeeds) {
  const ProcessResult pack = RunProgram(PELORIN_CPACK_COMMAND, {"-G", "DEB", "-B", root_ / "package", "--config",
                                                                PELORIN_BINARY_DIR "/CPackConfig.cmake"});
  ASSERT_EQ(pack.exitCode, std::optional<int>(0)) << pack.out << pack.err;
  std::string deb;
  // If no .deb appears, deb stays empty and the filename ASSERT below fails.
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "package"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_EQ(std::filesystem::path(deb).filename().string().rfind("pelorin_1.1.2.20_", 0), 0u) << deb;

  // Each listed path includes its newline, so a longer path that merely starts with it cannot
  // satisfy the check.
  const std::string contents = RunProgram("/usr/bin/dpkg-deb", {"--contents", deb}).out;
  for (const char* path : {"./usr/bin/pelorin\n", "./usr/bin/pelorin-strip\n",
                           "./usr/share/applications/pelorin.desktop\n",
                           "./usr/share/icons/hicolor/64x64/apps/pelorin.png\n",
                           "./usr/share/man/man1/pelorin-strip.1.gz\n"})
    EXPECT_NE(contents.find(path), std::string::npos) << path << contents;
  // Each dependency is a substring match on the Depends field, so version constraints and ordering
  // are not checked.
  const std::string depends = RunProgram("/usr/bin/dpkg-deb", {"--field", deb, "Depends"}).out;
  for (const char* package : {"libc6", "libjpeg62-turbo", "libqt6core6", "libqt6widgets6", "qt6-qpa-plugins",
                              "fonts-ipafont-gothic", "qt6-translations-l10n"})
    EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
}

}  // namespace
