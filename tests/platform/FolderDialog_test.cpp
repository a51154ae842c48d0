#include "platform/FolderDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>

#include "TestSupport.h"
#include "platform/OpenPictureDialog.h"

namespace {

// Rejects the file dialog once it is up.
void RejectWhenShown() {
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Qt's file dialogs read and write the history and last folder of the
// settings of "QtProject"; during this test those files live in a scratch
// folder, which must stay as it was.
TEST(FolderDialogTest, NeitherDialogReadsOrWritesQtsSettingsFile) {
  TempDir dir;
  const QString config = QString::fromStdString(dir / "config");
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "pictures/holiday");
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, config);
  const std::string kept =
      "[FileDialog]\nhistory=file:///elsewhere\nlastVisited=file:///elsewhere\nviewMode=Detail\n";
  WriteFileBytes(dir / "config/QtProject.conf", kept);

  SetOpenPictureDialogForTesting(nullptr);
  SetFolderDialogForTesting(nullptr);
  QWidget owner;
  RejectWhenShown();
  EXPECT_EQ(ShowFolderDialog(&owner, dir / "pictures/holiday", "folder"), "");
  RejectWhenShown();
  EXPECT_EQ(ExecuteOpenPictureDialog(&owner), std::nullopt);
  {
    // What a second dialog would restore: nothing of the file's history.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_FALSE(settings.contains(QStringLiteral("FileDialog/history")));
  }

  EXPECT_EQ(Entries(dir / "config"), std::vector<std::string>{"QtProject.conf"});
  EXPECT_EQ(ReadFileBytes(dir / "config/QtProject.conf"), kept);
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, standard);
}

}  // namespace
