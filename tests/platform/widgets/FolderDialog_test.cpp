#include "platform/widgets/FolderDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "MessageBoxRecorder.h"
#include "TestSupport.h"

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

}  // namespace
