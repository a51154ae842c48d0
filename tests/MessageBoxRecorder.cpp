/*
 * Installs an application-wide message box hook for the recorder's lifetime. The hook records each
 * box, then answers it from the test's reaction, the queued answers or a default, in that order.
 * The destructor removes the hook again.
 */
#include "MessageBoxRecorder.h"

#include "platform/WinTypes.h"
#include "platform/widgets/Application.h"

MessageBoxRecorder::MessageBoxRecorder() {
  Application::SetMessageBoxHook([this](const std::string& text, const std::string& caption,
                                        unsigned flags) {
    // Recorded before any reaction runs, so a reaction already sees this box in Boxes().
    boxes_.push_back({text, caption, flags});
    if (reaction_) {
      // A copy, so that a reaction may replace itself while it runs.
      const Reaction reaction = reaction_;
      if (const std::optional<int> answer = reaction(ShownBox{text, caption, flags})) return *answer;
    }
    if (!answers_.empty()) {
      int answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    // Example: MB_YESNO | MB_DEFBUTTON2 answers IDNO, and plain MB_YESNO answers IDYES; every
    // other box type gets IDOK.
    if ((flags & MB_TYPEMASK) == MB_YESNO) return (flags & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
    return IDOK;
  });
}

// The hook captures this, so it is cleared before the recorder's fields are gone.
MessageBoxRecorder::~MessageBoxRecorder() { Application::SetMessageBoxHook(nullptr); }

// The captions come in the order the boxes were shown; Clear empties this list, while queued
// answers and the reaction stay.
std::vector<std::string> MessageBoxRecorder::Captions() const {
  std::vector<std::string> captions;
  for (const ShownBox& box : boxes_) captions.push_back(box.caption);
  return captions;
}
