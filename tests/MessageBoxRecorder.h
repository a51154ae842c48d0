#pragma once
// Message boxes answered in place of the user and recorded, for the window's
// tests.

#include <deque>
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
