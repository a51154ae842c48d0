#pragma once
// Where a run writes: the destination mode, the subfolder and overwrite
// options and the designated folder, and the output folder they give.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

// The destination mode, stored as SAVE_TYPE. A hand-edited settings file may
// hold any other number; such a value is kept as it is (the enum's fixed
// underlying type holds it), gives no output folder and is written back
// unchanged.
enum class SaveType : std::int32_t { None = 0, Desktop = 1, SameAsSource = 2, Designated = 3 };

struct Destination {
  SaveType saveType = SaveType::None;
  bool subfolder = true;   // write into "KOVA" below the chosen folder
  bool overwrite = false;  // replace existing outputs without asking
  std::string designatedPath;
};

inline constexpr const char* kSubfolderSuffix = "/KOVA";

// The folder of a listed file: empty without a "/"; the text before the last
// "/" when that is not the first byte and follows no other "/"; otherwise the
// text up to and including it ("/a.jpg" gives "/").
std::string FolderPartOfPath(const std::string& path);

// The folder with the subfolder suffix when the option is on; an empty folder
// stays empty.
std::string WithSubfolder(const std::string& folder, bool subfolder);

// The output folder of a run, as the window shows it: from the desktop folder
// (read in Desktop mode only), the folder of the first listed file (empty when
// the list is empty) or the designated folder, with the subfolder when the
// option is on. Empty means there is no destination.
std::string DisplayedFolder(const Destination& destination, const std::string& firstListed,
                            const std::string& desktopFolder);

// The caption that names a failed desktop lookup (codes 007 to 017).
std::string ShellErrorCaption(HRESULT result);

inline constexpr const char* kDesktopFailedText =
    "デスクトップのパス取得に失敗しました。\nもう一度やり直すか、『指定場所』から選択してください。";
inline constexpr const char* kDesktopPathFailedCaption = "エラーコード：006　　SHGetPathFromIDList 失敗";
