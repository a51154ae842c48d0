#pragma once
// The modal folder chooser of the designated destination: file-system
// folders only, over its owner, opening at the starting folder when that
// exists.

#include <functional>
#include <string>

class QFileDialog;
class QWidget;

inline constexpr const char* kChooseFolderTitle = "フォルダを選択して下さい";

// The chosen folder as file-system bytes, or an empty string when the user
// cancels.
std::string ChooseFolder(QWidget* owner, const std::string& start);

using FolderDialogHook =
    std::function<std::string(QWidget* owner, const std::string& start, const std::string& title)>;
// Tests answer the chooser in its place (the title is handed over for them to
// check); an empty hook restores the real dialog.
void SetFolderDialogForTesting(FolderDialogHook hook);

// Qt's own file dialog gives only its file name label a buddy; with Japanese
// texts the other labels would show their "&" instead of taking Alt+key.
void GiveLabelsTheirBuddies(QFileDialog& dialog);

// Qt's file dialogs keep their history and the folder last visited in the
// settings of "QtProject" (~/.config/QtProject.conf, shared by every Qt
// program), a trail of where the user's pictures are. After this call Qt's
// settings of the user are neither read nor written. The program's own
// settings file is not Qt's and is not affected. Both dialogs call this
// before they are made.
void KeepQtSettingsOffDisk();
