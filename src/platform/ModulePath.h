#pragma once
// The full path of the running executable, and the folder of error.txt and
// the settings file: beside it, or in the user's configuration folder when
// the executable's folder refuses writing; never in the working directory.

#include <string>

std::string ModulePath();

// Everything up to and including the last "/" of the module path.
std::string ModuleDirectory();

// The folder of error.txt and the settings file, with a trailing "/": the
// executable's own folder (a portable copy), unless that folder refuses
// writing (an installed copy in a read-only bin/): then $XDG_CONFIG_HOME/pelorin/,
// else ~/.config/pelorin/, made with its parents when missing. Only an
// absolute XDG_CONFIG_HOME counts.
std::string ProgramDataDirectory();

// Tests point the program at another executable path; empty restores the real one.
void SetModulePathForTesting(const std::string& path);
