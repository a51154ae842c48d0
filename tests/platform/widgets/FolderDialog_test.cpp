#include "platform/widgets/FolderDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "platform/widgets/OpenPictureDialog.h"

namespace {

// Answers the real dialog once it is up: records what it shows, then accepts
// or cancels it.
struct DialogAnswer {
  bool accept = false;
  QString title;
  QString directory;
  QStringList selected;
  bool seen = false;
  bool labelsBuddied = false;

  void Arm() {
    QTimer::singleShot(0, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return Arm();  // not up yet
      seen = true;
      title = dialog->windowTitle();
      directory = dialog->directory().absolutePath();
      selected = dialog->selectedFiles();
      auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
      labelsBuddied = lookIn != nullptr && lookIn->buddy() != nullptr;
      if (accept)
        QMetaObject::invokeMethod(dialog, "accept");
      else
        dialog->reject();
    });
  }
};

TEST(FolderDialogTest, CancelGivesEmptyWhateverTheStartingFolder) {
  TempDir dir;
  MessageBoxRecorder boxes;
  for (const std::string& start : {std::string(), dir / "missing", dir.Path()}) {
    DialogAnswer answer;
    answer.Arm();
    EXPECT_EQ(ChooseFolder(nullptr, start), "") << start;
    EXPECT_TRUE(answer.seen);
    EXPECT_EQ(answer.title.toStdString(), "フォルダを選択して下さい");
    EXPECT_TRUE(answer.labelsBuddied);  // "&" in translated labels works as a mnemonic
  }
  EXPECT_TRUE(boxes.Boxes().empty());  // a missing start is not reported
}

TEST(FolderDialogTest, ExistingStartIsSelectedAndAcceptingReturnsIt) {
  TempDir dir;
  const std::string start = dir / "写真 2026";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(start)));
  DialogAnswer answer;
  answer.accept = true;
  answer.Arm();
  EXPECT_EQ(ChooseFolder(nullptr, start), start);
  EXPECT_EQ(answer.directory.toStdString(), dir.Path());
  ASSERT_EQ(answer.selected.size(), 1);
  EXPECT_EQ(answer.selected[0].toStdString(), start);
}

// Qt's file dialogs read and write their history and last folder through the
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
  QWidget owner;
  DialogAnswer folder;
  folder.Arm();
  EXPECT_EQ(ChooseFolder(&owner, dir / "pictures/holiday"), "");
  EXPECT_TRUE(folder.seen);
  DialogAnswer picture;
  picture.Arm();
  EXPECT_EQ(ExecuteOpenPictureDialog(&owner), std::nullopt);
  EXPECT_TRUE(picture.seen);
  {
    // What a third dialog would restore: nothing of the file's history.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_FALSE(settings.contains(QStringLiteral("FileDialog/history")));
  }

  EXPECT_EQ(FolderEntries(dir / "config"), std::vector<std::string>{"QtProject.conf"});
  EXPECT_EQ(ReadFileBytes(dir / "config/QtProject.conf"), kept);
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, standard);
}

}  // namespace
