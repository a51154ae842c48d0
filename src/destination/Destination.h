#pragma once
// What the destination display is made of, without a window.

#include <QPoint>
#include <string>

#include "platform/WinTypes.h"

inline constexpr const char* kSubfolderSuffix = "/KOVA";

// The folder of a listed file: empty without a "/"; the text before the last
// "/" when that is not the first byte and follows no other "/"; otherwise the
// text up to and including it ("/a.jpg" gives "/").
std::string FolderPartOfPath(const std::string& path);

// The folder with the subfolder suffix when the option is on; an empty folder
// stays empty.
std::string WithSubfolder(const std::string& folder, bool subfolder);

// The caption that names a failed desktop lookup (codes 007 to 017).
std::string ShellErrorCaption(HRESULT result);

inline constexpr const char* kDesktopFailedText =
    "デスクトップのパス取得に失敗しました。\nもう一度やり直すか、『指定場所』から選択してください。";

struct MenuAnchor {
  int windowLeft, windowTop, windowHeight, clientHeight;
  int panelLeft, panelTop;
  int buttonLeft, buttonTop, buttonHeight;
};

// The screen point at which the destination menu opens: near the lower left
// corner of the destination button.
QPoint DestinationMenuPointOf(const MenuAnchor& a);
