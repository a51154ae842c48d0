// The folders of src/ are the program's modules, and their dependencies run
// one way: platform <- support <- {destination, conversion} <- app, with the
// widget services of platform/widgets used by app alone. The engine (all but
// app and platform/widgets) needs no display: this test program links it
// without Qt Gui or Qt Widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// The module of a file below src/, from its folder.
std::string ModuleOf(const std::filesystem::path& relative) {
  const std::string path = relative.generic_string();
  if (path.rfind("platform/widgets/", 0) == 0) return "platform/widgets";
  return path.substr(0, path.find('/'));
}

// What each module may include of the program's own headers.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform", {"platform"}},
    {"platform/widgets", {"platform", "platform/widgets"}},
    {"support", {"platform", "support"}},
    {"destination", {"platform", "support", "destination"}},
    {"conversion", {"platform", "support", "conversion"}},
    {"app", {"platform", "platform/widgets", "support", "destination", "conversion", "app"}},
};

struct Include {
  std::string file;
  std::string header;
};

// Every #include "..." of the program's sources.
std::vector<Include> ProjectIncludes() {
  const std::filesystem::path src = std::filesystem::path(PELORIN_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
      if (std::regex_search(line, match, include))
        found.push_back({std::filesystem::relative(entry.path(), src).generic_string(), match[1]});
  }
  return found;
}

TEST(LayeringTest, NoFileOutsideAppIncludesApp) {
  std::vector<std::string> offenders;
  for (const Include& include : ProjectIncludes())
    if (include.header.rfind("app/", 0) == 0 && include.file.rfind("app/", 0) != 0)
      offenders.push_back(include.file + " includes " + include.header);
  EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

TEST(LayeringTest, EveryModuleIncludesOnlyWhatLiesBelowIt) {
  const std::vector<Include> includes = ProjectIncludes();
  ASSERT_GT(includes.size(), 50u);  // the sources were found
  std::vector<std::string> offenders;
  for (const Include& include : includes) {
    const std::string from = ModuleOf(include.file);
    const std::string to = ModuleOf(include.header);
    const auto allowed = kAllowed.find(from);
    if (allowed == kAllowed.end() || allowed->second.count(to) == 0)
      offenders.push_back(include.file + " (" + from + ") includes " + include.header);
  }
  EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

TEST(LayeringTest, TheEngineRunsWithoutQtGuiOrWidgets) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::set<std::string> loaded;
  while (std::getline(maps, line)) {
    for (const char* library : {"libQt6Gui", "libQt6Widgets"})
      if (line.find(library) != std::string::npos) loaded.insert(library);
  }
  EXPECT_TRUE(loaded.empty()) << ::testing::PrintToString(loaded);
}

}  // namespace
