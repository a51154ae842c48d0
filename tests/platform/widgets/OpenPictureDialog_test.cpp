/*
 * Tests OpenPictureDialog: its JPEG filter, the preview pane beside the file list,
 * LoadPicturePreview on its own, what ExecuteOpenPictureDialog returns, and the hook that stands
 * in for the dialog. The fixture clears that hook and points QSettings' native user path at the
 * scratch folder, so the dialog's saved history and view come from there; the destructor puts the
 * standard path back. Helpers find the dialog's file view and wait for the list to show the
 * expected names.
 */
#include "platform/widgets/OpenPictureDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

#include "TestSupport.h"
#include "conversion/JpegFixtures.h"

namespace {

// A picture red on its left half and blue on its right half, with an Exif
// orientation when one is given.
std::string JpegBytes(int width, int height, int orientation = 0) {
  // Three components per pixel, so the sample buffer holds width*height*3 bytes.
  fixtures::Picture picture{width, height, 3, {}};
  picture.samples.reserve(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Columns below width/2 are red; for a width of 1600 these are columns 0 to 799.
      const bool red = x < width / 2;
      picture.samples.insert(picture.samples.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255)});
    }
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 90;
  options.picture = &picture;
  // The Exif orientation is carried in an APP1 marker (JPEG_APP0 + 1).
  if (orientation != 0) options.markers = {{JPEG_APP0 + 1, fixtures::ExifWithOrientation(orientation)}};
  return fixtures::MakeJpeg(options);
}

// The thresholds are loose because JPEG compression at quality 90 moves pure colours a little.
bool Reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool Bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

// The widget Qt's own file dialog uses for the list depends on the view mode: "treeView" in Detail
// mode and "listView" otherwise.
QAbstractItemView* FileView(QFileDialog& dialog) {
  return dialog.findChild<QAbstractItemView*>(dialog.viewMode() == QFileDialog::Detail
                                                  ? QStringLiteral("treeView")
                                                  : QStringLiteral("listView"));
}

// The names the dialog offers for choosing in its current folder.
QStringList OfferedNames(QFileDialog& dialog) {
  QAbstractItemView* view = FileView(dialog);
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  QStringList names;
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex index = model->index(row, 0, root);
    // Rows the view shows but has disabled do not count as offered.
    if (index.flags() & Qt::ItemIsEnabled) names << index.data().toString();
  }
  names.sort();
  return names;
}

bool WaitForOffered(QFileDialog& dialog, const QStringList& expected) {
  // The file model fills the list asynchronously, so this polls for up to 5 seconds.
  return QTest::qWaitFor([&] { return OfferedNames(dialog) == expected; }, 5000);
}

QModelIndex IndexOf(QFileDialog& dialog, const QString& name) {
  QAbstractItemView* view = FileView(dialog);
  QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = model->index(row, 0, view->rootIndex());
    if (index.data().toString() == name) return index;
  }
  // An invalid index when no row has that name.
  return {};
}

class OpenPictureDialogTest : public ::testing::Test {
 protected:
  // Qt's file dialog keeps its history and view in the user's QtProject.conf;
  // during a test that file lives in the scratch folder.
  OpenPictureDialogTest() {
    // No hook, so ExecuteOpenPictureDialog runs the real dialog.
    SetOpenPictureDialogForTesting(nullptr);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_ / "config"));
  }
  ~OpenPictureDialogTest() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }

  // Runs the real dialog owned by owner_; act answers it once it is up.
  std::optional<std::vector<std::string>> Run(std::function<void(OpenPictureDialog&)> act) {
    bool acted = false;
    // The timer fires once the dialog's modal loop is running; if the dialog is not found, acted
    // stays false and the check after the call fails.
    QTimer::singleShot(0, &owner_, [&] {
      auto* dialog = owner_.findChild<OpenPictureDialog*>();
      if (dialog == nullptr) return;
      acted = true;
      dialog->setDirectory(QString::fromStdString(dir_.Path()));
      act(*dialog);
      // A dialog that did not close would hang the test: close it, and fail.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    auto result = ExecuteOpenPictureDialog(&owner_);
    EXPECT_TRUE(acted);
    return result;
  }

  static void Click(OpenPictureDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which)->click();
  }

  TempDir dir_;
  QWidget owner_;
};

TEST_F(OpenPictureDialogTest, FilterIsShownWithSemicolonsAndMatchesAnyLetterCase) {
  for (const char* name : {"A.JPG", "b.Jpeg", "c.jfif", "d.JPE", "e.jfi", "f.JiF", "g.png", "h.txt",
                           "i.jpg.txt", "jpg"})
    WriteFileBytes(dir_ / name, "x");
  mkdir((dir_ / "sub.d").c_str(), 0755);

  OpenPictureDialog dialog(nullptr);
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 1);
  // The filter text lists every extension, separated by semicolons.
  EXPECT_EQ(combo->currentText().toStdString(), "JPEG (*.jpeg;*.jpg;*.jpe;*.jfif;*.jfi;*.jif)");
  EXPECT_FALSE(dialog.filter() & QDir::CaseSensitive);

  dialog.setDirectory(QString::fromStdString(dir_.Path()));
  // Extensions match in any case, the folder is still offered, and "i.jpg.txt", "jpg" and the png
  // and txt files are left out.
  const QStringList expected = {"A.JPG", "b.Jpeg", "c.jfif", "d.JPE", "e.jfi", "f.JiF", "sub.d"};
  EXPECT_TRUE(WaitForOffered(dialog, expected)) << OfferedNames(dialog).join(", ").toStdString();

  // Choosing the filter again in the combo box keeps the same patterns.
  emit combo->activated(0);
  EXPECT_TRUE(WaitForOffered(dialog, expected)) << OfferedNames(dialog).join(", ").toStdString();
}

TEST_F(OpenPictureDialogTest, PreviewBesideTheListShowsTheCurrentPictureScaledDown) {
  WriteFileBytes(dir_ / "big.jpg", JpegBytes(1600, 1200));
  WriteFileBytes(dir_ / "small.jpg", JpegBytes(60, 40));
  WriteFileBytes(dir_ / "broken.jpg", "not a picture");

  OpenPictureDialog dialog(nullptr);
  dialog.show();
  dialog.setDirectory(QString::fromStdString(dir_.Path()));
  ASSERT_TRUE(WaitForOffered(dialog, {"big.jpg", "broken.jpg", "small.jpg"}));
  QAbstractItemView* view = FileView(dialog);

  view->setCurrentIndex(IndexOf(dialog, "big.jpg"));
  const QImage& shown = dialog.Preview().image;
  ASSERT_FALSE(shown.isNull());
  // 1600x1200 scaled to fit 200 keeps its aspect ratio: 200x150.
  EXPECT_EQ(shown.size(), QSize(200, 150));
  EXPECT_EQ(dialog.Preview().originalSize, QSize(1600, 1200));
  // Point (20,75) lies in the left, red half and (180,75) in the right, blue half.
  EXPECT_TRUE(Reddish(shown.pixel(20, 75)));
  EXPECT_TRUE(Bluish(shown.pixel(180, 75)));

  // The pane with the picture sits in the dialog's splitter, after the file list.
  QLabel* picture = nullptr;
  // The preview label is the one whose pixmap has the scaled size.
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->pixmap().isNull() && label->pixmap().size() == QSize(200, 150)) picture = label;
  ASSERT_NE(picture, nullptr);
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  ASSERT_NE(splitter, nullptr);
  int listAt = -1, previewAt = -1;
  for (int i = 0; i < splitter->count(); ++i) {
    if (splitter->widget(i)->isAncestorOf(view)) listAt = i;
    if (splitter->widget(i)->isAncestorOf(picture)) previewAt = i;
  }
  EXPECT_GE(listAt, 0);
  EXPECT_GT(previewAt, listAt);

  view->setCurrentIndex(IndexOf(dialog, "small.jpg"));
  // A 60x40 picture is already within 200 pixels, so it is shown at its own size.
  EXPECT_EQ(dialog.Preview().image.size(), QSize(60, 40));  // never enlarged

  view->setCurrentIndex(IndexOf(dialog, "broken.jpg"));
  // An unreadable file clears both the image and the label's pixmap, so no earlier picture
  // remains.
  EXPECT_TRUE(dialog.Preview().image.isNull());
  EXPECT_TRUE(picture->pixmap().isNull());
}

TEST_F(OpenPictureDialogTest, PreviewReadsOnlyRegularFilesByTheirBytes) {
  // The bytes FF FE are not valid UTF-8, so the file can only be opened by its raw name.
  const std::string odd = dir_ / "\xFF\xFE.jpg";
  WriteFileBytes(odd, JpegBytes(400, 100));
  const PicturePreview preview = LoadPicturePreview(odd, 200);
  // 400x100 fits into 200 as 200x50.
  EXPECT_EQ(preview.image.size(), QSize(200, 50));
  EXPECT_EQ(preview.originalSize, QSize(400, 100));

  // A FIFO would block a reader until a writer comes: it is not opened for reading.
  ASSERT_EQ(mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
  EXPECT_TRUE(LoadPicturePreview(dir_ / "pipe.jpg", 200).image.isNull());
  // A folder and a missing file give a null image too.
  EXPECT_TRUE(LoadPicturePreview(dir_.Path(), 200).image.isNull());
  EXPECT_TRUE(LoadPicturePreview(dir_ / "missing.jpg", 200).image.isNull());
}

TEST_F(OpenPictureDialogTest, PreviewShowsPicturesUprightAsTheConversionTurnsThem) {
  // Red on the stored left, blue on the stored right.
  WriteFileBytes(dir_ / "turned.jpg", JpegBytes(400, 100, 6));
  WriteFileBytes(dir_ / "upside-down.jpg", JpegBytes(400, 100, 3));

  // Orientation 6 turns the stored 400x100 picture a quarter turn into 100x400. The stored left,
  // red half becomes the top and the blue half the bottom, and it is scaled to fit 200 as 50x200.
  const PicturePreview turned = LoadPicturePreview(dir_ / "turned.jpg", 200);
  EXPECT_EQ(turned.originalSize, QSize(100, 400));
  ASSERT_EQ(turned.image.size(), QSize(50, 200));
  EXPECT_TRUE(Reddish(turned.image.pixel(25, 20)));
  EXPECT_TRUE(Bluish(turned.image.pixel(25, 180)));

  // Orientation 3 is a half turn: the size stays 400x100, and red and blue swap sides.
  const PicturePreview upsideDown = LoadPicturePreview(dir_ / "upside-down.jpg", 200);
  EXPECT_EQ(upsideDown.originalSize, QSize(400, 100));
  ASSERT_EQ(upsideDown.image.size(), QSize(200, 50));
  EXPECT_TRUE(Bluish(upsideDown.image.pixel(20, 25)));
  EXPECT_TRUE(Reddish(upsideDown.image.pixel(180, 25)));
}

TEST_F(OpenPictureDialogTest, CancelReturnsNothing) {
  auto result = Run([](OpenPictureDialog& dialog) { Click(dialog, QDialogButtonBox::Cancel); });
  EXPECT_FALSE(result.has_value());
}

TEST_F(OpenPictureDialogTest, TypedNamesOfMissingFilesOfAnyKindAreReturnedAsFullPaths) {
  // Quoted names of files that do not exist, one of them not a JPEG, are still returned as full
  // paths in the folder that was set.
  auto result = Run([](OpenPictureDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("\"new.jpg\" \"notes.txt\""));
    Click(dialog, QDialogButtonBox::Open);
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (std::vector<std::string>{dir_ / "new.jpg", dir_ / "notes.txt"}));
}

TEST_F(OpenPictureDialogTest, SeveralFilesClickedInTheListAreReturned) {
  for (const char* name : {"a.jpg", "b.JPG", "c.jpg"}) WriteFileBytes(dir_ / name, JpegBytes(8, 8));
  auto result = Run([](OpenPictureDialog& dialog) {
    ASSERT_TRUE(WaitForOffered(dialog, {"a.jpg", "b.JPG", "c.jpg"}))
        << OfferedNames(dialog).join(", ").toStdString();
    QAbstractItemView* view = FileView(dialog);
    const auto clickOn = [&](const QString& name, Qt::KeyboardModifiers modifiers) {
      const QRect rect = view->visualRect(IndexOf(dialog, name));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
    };
    clickOn("a.jpg", Qt::NoModifier);
    // A Control-click adds c.jpg to the selection of a.jpg, so b.jpg is left out.
    clickOn("c.jpg", Qt::ControlModifier);
    Click(dialog, QDialogButtonBox::Open);
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (std::vector<std::string>{dir_ / "a.jpg", dir_ / "c.jpg"}));
}

TEST_F(OpenPictureDialogTest, HookAnswersInPlaceOfTheDialog) {
  QWidget* seenOwner = nullptr;
  // The hook receives the owner and answers in place of the dialog, so no window is shown.
  SetOpenPictureDialogForTesting([&](QWidget* owner) {
    seenOwner = owner;
    return std::optional<std::vector<std::string>>({"/x/a.jpg"});
  });
  EXPECT_EQ(ExecuteOpenPictureDialog(&owner_),
            std::optional<std::vector<std::string>>({"/x/a.jpg"}));
  EXPECT_EQ(seenOwner, &owner_);
  // Cleared so later tests run the real dialog.
  SetOpenPictureDialogForTesting(nullptr);
}

}  // namespace
