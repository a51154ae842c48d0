#pragma once
// Which files are JPEG pictures by their name: the rule that guards the
// files dropped on the window or named on a command line.

#include <string>

// The extension of a path: from the last "." to the end, when that "." comes
// after the last "/"; otherwise empty. "/" is the only delimiter.
std::string ExtensionOf(const std::string& path);

// The extension with "A" to "Z" lowered; every other byte stays as it is.
std::string LoweredExtension(const std::string& path);

// True when the lowered extension is ".jpeg", ".jpg", ".jpe", ".jfif", ".jfi"
// or ".jif", byte for byte.
bool IsSupportedExtension(const std::string& path);
