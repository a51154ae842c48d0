#pragma once
// Message boxes answered in place of the user and recorded, for the window's
// tests.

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

// Answers every message box in place of the user and records it. A test's
// reaction runs at each box once it is recorded, while the box is up, and
// may give the answer; otherwise answers are taken from the queue in order,
// and an empty queue answers IDOK to OK boxes and the default button to
// Yes/No boxes.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  using Reaction = std::function<std::optional<int>(const ShownBox&)>;
  // Replaces the reaction; null removes it.
  void OnBox(Reaction reaction) { reaction_ = std::move(reaction); }
  void Answer(int result) { answers_.push_back(result); }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Captions() const;
  void Clear() { boxes_.clear(); }

 private:
  Reaction reaction_;
  std::deque<int> answers_;
  std::vector<ShownBox> boxes_;
};
