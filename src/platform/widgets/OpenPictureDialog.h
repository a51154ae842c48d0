#pragma once
// The Add button's dialog: an open-file dialog for several pictures with the
// JPEG filter and a preview pane beside the file list. Names of files that do
// not exist may be typed, and are returned like chosen ones.

#include <QFileDialog>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

inline constexpr const char* kOpenPictureFilter = "JPEG (*.jpeg;*.jpg;*.jpe;*.jfif;*.jfi;*.jif)";

// What the preview pane shows for one file.
struct PicturePreview {
  QImage image;        // upright, scaled down to fit the pane; null when the file is no readable picture
  QSize originalSize;  // the picture's own size, upright
};

// Reads a regular file's picture decoded straight at a size that fits a
// side x side square (never enlarged), so that big photographs stay fast.
// path is the file system's bytes.
PicturePreview LoadPicturePreview(const std::string& path, int side);

class OpenPictureDialog : public QFileDialog {
  Q_OBJECT

 public:
  static constexpr int kPreviewSide = 200;

  explicit OpenPictureDialog(QWidget* owner);

  // The chosen files as full paths in the file system's bytes, in the
  // dialog's order; folders among them are left out. Qt's dialog offers only
  // names that are valid UTF-8, so their bytes are the UTF-8 of the text.
  std::vector<std::string> ChosenFiles() const;

  const PicturePreview& Preview() const { return preview_; }

 private:
  void ShowPreview(const QString& path);

  QLabel* pictureLabel_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  PicturePreview preview_;
};

// Shows the dialog owned by owner and waits; the chosen paths, or nothing when
// it was cancelled.
std::optional<std::vector<std::string>> ExecuteOpenPictureDialog(QWidget* owner);

// Tests answer the dialog in its place; an empty function restores the real one.
using OpenPictureDialogHook =
    std::function<std::optional<std::vector<std::string>>(QWidget* owner)>;
void SetOpenPictureDialogForTesting(OpenPictureDialogHook hook);
