#include "support/ProgramVersion.h"

#include "platform/Application.h"

ProgramVersion ProgramVersion::Read() { return {}; }

void SetApplicationTitle(const std::string& caption) { Application::SetTitle(caption); }

std::string BuildTitle(const ProgramVersion&, const std::string& caption) { return caption; }
