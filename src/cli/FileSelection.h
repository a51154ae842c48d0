#pragma once
// Which files one invocation of pelorin-strip converts and where each output
// goes. Paths are byte strings, only ever opened as the files they name.
// Some files are settled before the run starts, so that the run never sees
// them: names that are not JPEG names, folders without -r, two sources with
// one output, an output that is a source of the same run, existing outputs
// without --overwrite (checked again by the run, which asks its host), and
// in place, a source in a folder that refuses new files (the save would
// write into the source itself instead of replacing it whole).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum class FileStatus { Ok, Failed, Skipped };

// The codes of files settled before the run, beside the run's 018 to 022.
inline constexpr const char* kSkipCode = "skip";
inline constexpr const char* kCollisionCode = "collision";
inline constexpr const char* kInputCode = "input";

struct SelectionRules {
  std::string outputFolder;  // -o DIR; empty with --in-place
  bool inPlace = false;
  bool recursive = false;
  bool overwrite = false;
};

struct PlannedFile {
  std::string source;
  std::string outputFolder;  // the folder the run writes the output into
  std::string output;        // the output's path as told; empty when there is none
  std::uint64_t sourceBytes = 0;
  // A file settled before the run: how, with the path its message names.
  bool settled = false;
  FileStatus status = FileStatus::Ok;
  std::string code;
  std::string head;
  std::string message;
};

// The files of the paths, in order: a JPEG name as it is, a folder (with
// recursive) as the JPEG files below it, sorted by name at each level. The
// output of a file named goes into the output folder; the output of a file
// found in a folder F keeps its path from F's parent under the output folder
// (F/2024/a.jpg goes to DIR/F/2024/a.jpg; with F "." or "/", to DIR/2024/a.jpg).
// Symbolic links to folders met inside a folder are not followed, and the
// output folder itself is left out. When stop becomes true the walk ends
// early (the caller checks the flag).
std::vector<PlannedFile> SelectFiles(const std::vector<std::string>& paths, const SelectionRules& rules,
                                     const std::atomic<bool>* stop = nullptr);

// path + "/" + name, with one "/" between them.
std::string JoinPath(const std::string& path, const std::string& name);
// The folder a path names its file in: "." for a bare name, "/" for a file at
// the root; trailing slashes dropped.
std::string ParentFolderOf(const std::string& path);
