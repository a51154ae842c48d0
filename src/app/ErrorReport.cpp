#include "app/ErrorReport.h"

#include "platform/widgets/Application.h"
#include "support/ErrorLog.h"

int ReportError(const std::string& text, const std::string& caption, unsigned flags) {
  const int result = Application::MessageBox(text, caption, flags);
  // The entry bears the moment the user acknowledged the box.
  LogReport(caption, text);
  return result;
}
