#pragma once
// The rules of the file list that need no window: the extension test that
// guards dropped and command-line files, and the list's information messages.

#include <string>

// The extension of a path: from the last "." to the end, when that "." comes
// after the last "/"; otherwise empty. "/" is the only delimiter.
std::string ExtensionOf(const std::string& path);

// The extension with "A" to "Z" lowered; every other byte stays as it is.
std::string LoweredExtension(const std::string& path);

// True when the lowered extension is ".jpeg", ".jpg", ".jpe", ".jfif", ".jfi"
// or ".jif", byte for byte.
bool IsSupportedExtension(const std::string& path);

// The text of the box that refuses a path: its lowered extension first, so
// a path without an extension gives a text that begins with the space.
std::string UnsupportedExtensionText(const std::string& path);

inline constexpr const char* kUnsupportedExtensionCaption = "未対応拡張子";
inline constexpr const char* kNothingSelectedText = "リストからファイルを選択してください。";
inline constexpr const char* kNothingSelectedCaption = "ファイルが選択されていません";
inline constexpr const char* kNoFilesText = "リストにファイルを追加してください。";
inline constexpr const char* kNoFilesCaption = "リストにファイルがありません";
