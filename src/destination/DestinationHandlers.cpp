// The destination modes and the display of the output folder.
#include "app/Form_Main.h"

void TForm_Main::RefreshDestination() {}
int TForm_Main::ReportShellError(HRESULT) { return 0; }
void TForm_Main::Button_SaveClick(QObject*) {}
void TForm_Main::MenuItem_DesktopClick(QObject*) {}
void TForm_Main::MenuItem_SameClick(QObject*) {}
void TForm_Main::MenuItem_DesignatedClick(QObject*) {}
void TForm_Main::MenuItem_FolderClick(QObject*) {}
void TForm_Main::MenuItem_OverwriteClick(QObject*) {}
QPoint TForm_Main::DestinationMenuPoint() const { return {}; }
