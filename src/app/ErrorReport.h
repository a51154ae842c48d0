#pragma once
// Reporting a failure that carries an error code: the message box first,
// then the dated entry in error.txt.

#include <string>

int ReportError(const std::string& text, const std::string& caption, unsigned flags);
