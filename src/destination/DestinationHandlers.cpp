// The destination modes and the display of the output folder.
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/Form_Main.h"
#include "destination/Destination.h"
#include "destination/FolderChooser.h"
#include "platform/Application.h"
#include "platform/DesktopFolder.h"
#include "support/ErrorLog.h"

void TForm_Main::SetDestinationText(const std::string& text) {
  destinationText_ = text;
  Edit_Save->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TForm_Main::RefreshDestination() {
  // The text is cleared first, so that each early return below (None, or a failed desktop lookup)
  // leaves the field empty.
  SetDestinationText({});
  std::string folder;
  switch (saveType) {
    case None:
      return;
    case Desktop: {
      // Asked anew at every refresh; a failure is reported every time.
      const DesktopLocation desktop = LocateDesktop();
      if (desktop.result != S_OK) {
        ReportShellError(desktop.result);
        return;
      }
      if (!desktop.hasPath) {
        ReportError(kDesktopFailedText, "エラーコード：006　　SHGetPathFromIDList 失敗", MB_ICONERROR);
        return;
      }
      folder = desktop.path;
      break;
    }
    case SameAsSource:
      // With an empty list the folder stays empty, so no destination is shown.
      if (ItemCount() > 0) folder = FolderPartOfPath(Item(0));
      break;
    case Designated:
      folder = designatedPath;
      break;
    default:
      break;
  }
  // The subfolder check mark is read at each refresh, so toggling it needs nothing more than
  // another refresh.
  SetDestinationText(WithSubfolder(folder, MenuItem_Folder->Checked()));
}

int TForm_Main::ReportShellError(HRESULT result) {
  return ReportError(kDesktopFailedText, ShellErrorCaption(result), MB_ICONERROR);
}

QPoint TForm_Main::DestinationMenuPoint() const {
  return DestinationMenuPointOf({Left(), Top(), Height(), ClientHeight(), Panel_Save->x(), Panel_Save->y(),
                                 Button_Save->x(), Button_Save->y(), Button_Save->height()});
}

void TForm_Main::Button_SaveClick(QObject*) { PopupMenu_Save->popup(DestinationMenuPoint()); }

void TForm_Main::MenuItem_DesktopClick(QObject*) {
  MenuItem_Desktop->SetChecked(true);
  saveType = Desktop;
  RefreshDestination();
}

void TForm_Main::MenuItem_SameClick(QObject*) {
  MenuItem_Same->SetChecked(true);
  // This mode always writes into the subfolder, never beside the sources.
  MenuItem_Folder->SetChecked(true);
  saveType = SameAsSource;
  RefreshDestination();
}

void TForm_Main::MenuItem_DesignatedClick(QObject*) {
  // The old mode and path are kept so that a cancelled chooser can put the previous choice back.
  const std::int32_t previousMode = saveType;
  const std::string previousPath = designatedPath;
  MenuItem_Designated->SetChecked(true);
  saveType = Designated;
  // The chooser opens at the previous designated folder, or at version.startDirectory the first
  // time.
  const std::string start = designatedPath.empty() ? version.startDirectory : designatedPath;
  designatedPath = ChooseFolder(this, start);
  if (designatedPath.empty()) {
    switch (previousMode) {
      case None:
        // Coming from None, the Designated mark is cleared and the mode returns to None.
        MenuItem_Designated->SetChecked(false);
        saveType = None;
        break;
      case Desktop:
        // Going back to Desktop or SameAsSource runs that mode's handler, which checks its item
        // and refreshes; the refresh below then runs again.
        MenuItem_DesktopClick(this);
        break;
      case SameAsSource:
        MenuItem_SameClick(this);
        break;
      case Designated:
        // Cancelling while already Designated restores the old path, and the mode stays
        // Designated.
        designatedPath = previousPath;
        break;
      default:
        break;
    }
  }
  RefreshDestination();
}

void TForm_Main::MenuItem_FolderClick(QObject*) {
  MenuItem_Folder->SetChecked(!MenuItem_Folder->Checked());
  RefreshDestination();
}

void TForm_Main::MenuItem_OverwriteClick(QObject*) {
  // Turning the option off needs no confirmation. Turning it on asks first, with No as the default
  // button, and leaves it off unless Yes is chosen.
  if (MenuItem_Overwrite->Checked()) {
    MenuItem_Overwrite->SetChecked(false);
    return;
  }
  const int answer = Application::MessageBox(
      "『自動上書き』は、コンバート元ファイルと保存先ファイルが同じとき、元ファイルを破棄します。\n\n"
      "『自動上書き』を『許可』しますか？",
      "推奨しないオプションを『許可』しようとしています", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  if (answer == IDYES) MenuItem_Overwrite->SetChecked(true);
}
