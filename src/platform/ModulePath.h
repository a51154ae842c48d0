#pragma once
// The full path of the running executable. error.txt and the settings file
// live beside it, never in the working directory.

#include <string>

std::string ModulePath();

// Everything up to and including the last "/" of the module path.
std::string ModuleDirectory();

// Tests point the program at another executable path; empty restores the real one.
void SetModulePathForTesting(const std::string& path);
