#pragma once
// The settings file beside the executable (or in the user's configuration
// folder: see ProgramDataDirectory) and the values it holds. The file
// is read once while the window is created and written once while it is
// destroyed; the window applies and collects the values.

#include <cstdint>
#include <memory>
#include <string>

#include "support/IniDocument.h"

// The values of the [SETTING] section.
struct Settings {
  std::uint32_t lastVersion = 0;  // written only: the version that wrote the file
  int left = 0;                   // the window's outer bounds
  int top = 0;
  int width = 0;
  int height = 0;
  std::int32_t saveType = 1;  // SAVE_TYPE, as stored
  bool subfolder = true;      // KOVA
  std::string savePath;       // SAVE_PATH, the designated folder
  bool keepLook = true;       // KEEP_LOOK: outputs upright and in sRGB
};

// The executable's path with its extension changed to ".ini", or ".ini"
// appended when the file name has no ".".
std::string SettingsPathFor(const std::string& modulePath);
// That file name in the program's data folder.
std::string SettingsPath();

// A new document loaded from the settings file; a missing file gives an empty
// one. Raises EFOpenError when the file exists but cannot be read.
std::unique_ptr<TMemIniFile> OpenSettingsFile();

// The values found in the document; a missing or unreadable entry gives the
// value of defaults. Nothing is checked against the window or the modes.
Settings ReadSettings(const IniDocument& ini, const Settings& defaults);

// Writes every value, each in place of its first entry or appended to the
// section, in a fixed order. A designated folder whose name holds a line
// break or NUL cannot be stored in a line and is written empty.
void WriteSettings(IniDocument& ini, const Settings& settings);
