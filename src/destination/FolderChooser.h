#pragma once
// The folder chooser of the designated destination.

#include <string>

class QWidget;

// The chosen folder, or an empty string when the user cancelled.
std::string BrowseFolder(QWidget* owner, const std::string& start, const std::string& title);
std::string ChooseFolder(QWidget* owner, const std::string& start);
