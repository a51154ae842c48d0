#include "platform/widgets/FolderDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <utility>

namespace {
FolderDialogHook g_hook;
}

std::string ChooseFolder(QWidget* owner, const std::string& start) {
  if (g_hook) return g_hook(owner, start, kChooseFolderTitle);

  KeepQtSettingsOffDisk();
  QFileDialog dialog(owner, QString::fromUtf8(kChooseFolderTitle));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  GiveLabelsTheirBuddies(dialog);
  // The starting folder is shown selected in its parent; a missing one is
  // passed over and the dialog opens where it would by itself.
  const QString startPath = QFile::decodeName(QByteArray::fromStdString(start));
  const QFileInfo startInfo(startPath);
  if (!start.empty() && startInfo.isDir()) {
    const QDir folder(startInfo.absoluteFilePath());
    QDir parent = folder;
    if (parent.cdUp()) {
      dialog.setDirectory(parent);
      dialog.selectFile(folder.absolutePath());
    } else {
      dialog.setDirectory(folder);
    }
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) return {};
  return QFile::encodeName(chosen.first()).toStdString();
}

void GiveLabelsTheirBuddies(QFileDialog& dialog) {
  const std::pair<const char*, const char*> buddies[] = {{"lookInLabel", "lookInCombo"},
                                                         {"fileTypeLabel", "fileTypeCombo"}};
  for (const auto& [label, field] : buddies) {
    auto* text = dialog.findChild<QLabel*>(QLatin1String(label));
    auto* widget = dialog.findChild<QWidget*>(QLatin1String(field));
    if (text != nullptr && widget != nullptr) text->setBuddy(widget);
  }
}

void SetFolderDialogForTesting(FolderDialogHook hook) { g_hook = std::move(hook); }

void KeepQtSettingsOffDisk() {
  // Qt's widgets open QSettings(UserScope, "QtProject") in the native format.
  // Its user folder is set below /dev/null, which is no folder: reads find no
  // file there and writes find no place to make one, for root too.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}
