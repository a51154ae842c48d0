/*
 * Opens the platform folder dialog; ChooseFolder fixes the title, and an empty result means the
 * user cancelled.
 */
#include "destination/FolderChooser.h"

#include "platform/FolderDialog.h"

std::string BrowseFolder(QWidget* owner, const std::string& start, const std::string& title) {
  return ShowFolderDialog(owner, start, title);
}

std::string ChooseFolder(QWidget* owner, const std::string& start) {
  return BrowseFolder(owner, start, "フォルダを選択して下さい");
}
