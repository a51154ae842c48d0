#pragma once
// The settings file beside the executable: read once while the window is
// created, written once while it is destroyed.

#include <memory>
#include <string>

#include "support/IniDocument.h"

class TForm_Main;

// The executable's path with its extension changed to ".ini", or ".ini"
// appended when the file name has no ".".
std::string SettingsPathFor(const std::string& modulePath);
std::string SettingsPath();

// A new document loaded from the settings file; a missing file gives an empty
// one. Raises EFOpenError when the file exists but cannot be read.
std::unique_ptr<TMemIniFile> OpenSettingsFile();
// Releases the document without writing it; null is allowed.
void CloseSettingsFile(std::unique_ptr<TMemIniFile> ini);
// Writes the whole document to its file and releases it. A failed write is
// reported as UTL-001 and gives false.
bool CommitSettingsFile(std::unique_ptr<TMemIniFile> ini);

void LoadSettings(TForm_Main& form);
bool SaveSettings(TForm_Main& form);
