#pragma once
// Shared test seams: recorded message boxes, a scratch folder that plays the
// executable's folder, and small file helpers.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned flags = 0;
};

// Answers every message box in place of the user and records it. Answers are
// taken from the queue in order; an empty queue answers IDOK to OK boxes and
// the default button to Yes/No boxes.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void Answer(int result) { answers_.push_back(result); }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Captions() const;
  void Clear() { boxes_.clear(); }

 private:
  std::deque<int> answers_;
  std::vector<ShownBox> boxes_;
};

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes <folder>/pelorin the module path for the test's lifetime, so that
// error.txt and pelorin.ini land in a scratch folder. Unless something is
// there already, <folder>/pelorin becomes a link to the built program.
class ModulePathScope {
 public:
  explicit ModulePathScope(const std::string& folder, const std::string& exeName = "pelorin");
  ~ModulePathScope();
  ModulePathScope(const ModulePathScope&) = delete;
  ModulePathScope& operator=(const ModulePathScope&) = delete;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Runs body in a forked child and gives its exit code (body's result), or
// nothing when the child died of a signal or had not ended by the deadline
// (it is then killed), so that a call that would hang cannot hang the test.
std::optional<int> RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline);
