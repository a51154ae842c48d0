#pragma once
// The modal folder picker: file-system folders only, over its owner,
// opening at the starting folder when that exists. Returns the chosen folder
// as file-system bytes, or an empty string when the user cancels.

#include <functional>
#include <string>

class QFileDialog;
class QWidget;

std::string ShowFolderDialog(QWidget* owner, const std::string& start, const std::string& title);

using FolderDialogHook =
    std::function<std::string(QWidget* owner, const std::string& start, const std::string& title)>;
// An empty hook restores the real dialog.
void SetFolderDialogForTesting(FolderDialogHook hook);

// Qt's own file dialog gives only its file name label a buddy; with Japanese
// texts the other labels would show their "&" instead of taking Alt+key.
void GiveLabelsTheirBuddies(QFileDialog& dialog);

// Qt's file dialogs keep their history and the folder last visited in the
// settings of "QtProject" (~/.config/QtProject.conf, shared by every Qt
// program), a trail of where the user's pictures are. After this call Qt's
// settings of the user are neither read nor written. The program's own
// settings file is not Qt's and is not affected. Both dialogs call this before they
// are made.
void KeepQtSettingsOffDisk();
