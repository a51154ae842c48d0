#include "platform/widgets/OpenPictureDialog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QSplitter>
#include <QVBoxLayout>

#include "platform/FileSystem.h"
#include "platform/widgets/FolderDialog.h"

namespace {

OpenPictureDialogHook g_hook;

// Qt splits a filter's patterns at spaces only; the combo box shows the
// filter with semicolons, as it is written everywhere else.
constexpr const char* kFilterPatterns = "JPEG (*.jpeg *.jpg *.jpe *.jfif *.jfi *.jif)";

}  // namespace

PicturePreview LoadPicturePreview(const std::string& path, int side) {
  PicturePreview preview;
  // Opened by its bytes, never waiting: the current file may be a FIFO or a
  // device, and only regular files are read.
  struct stat st;
  FileDescriptor fd = OpenRegularFile(path, O_RDONLY, st);
  QFile file;
  if (!fd.Valid() || !file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return preview;
  fd.Release();
  // Shown upright, as its orientation tag says and as the conversion turns
  // it. The scaled size is that of the stored picture, before the turn; the
  // square pane holds either.
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || side <= 0) return preview;
  preview.originalSize = reader.transformation() & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
  if (size.width() > side || size.height() > side)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  preview.image = reader.read();
  return preview;
}

OpenPictureDialog::OpenPictureDialog(QWidget* owner) : QFileDialog(owner) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile lets typed names of missing files through, which ExistingFiles
  // refuses; the views are given extended selection below so that several
  // files can still be chosen at once.
  setFileMode(QFileDialog::AnyFile);
  setFilter(filter() & ~QDir::CaseSensitive);
  setNameFilter(QString::fromUtf8(kFilterPatterns));
  if (auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    combo->setItemText(0, QString::fromUtf8(kOpenPictureFilter));
  for (auto* view : findChildren<QAbstractItemView*>())
    if (view->objectName() == QLatin1String("listView") ||
        view->objectName() == QLatin1String("treeView"))
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);

  setWindowTitle(QStringLiteral("開く"));
  setLabelText(QFileDialog::LookIn, QStringLiteral("ファイルの場所(&I):"));
  setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名(&N):"));
  setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類(&T):"));
  setLabelText(QFileDialog::Accept, QStringLiteral("開く(&O)"));
  setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
  GiveLabelsTheirBuddies(*this);
  setSizeGripEnabled(true);

  auto* pane = new QWidget(this);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(4, 0, 0, 0);
  sizeLabel_ = new QLabel(pane);
  sizeLabel_->setAlignment(Qt::AlignHCenter);
  pictureLabel_ = new QLabel(pane);
  pictureLabel_->setAlignment(Qt::AlignCenter);
  pictureLabel_->setFixedSize(kPreviewSide, kPreviewSide);
  pictureLabel_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(sizeLabel_);
  layout->addWidget(pictureLabel_);
  layout->addStretch(1);
  if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"))) {
    splitter->addWidget(pane);
    splitter->setStretchFactor(splitter->indexOf(pane), 0);
  } else {
    // Without the splitter the pane still stands beside the dialog's widgets.
    if (auto* grid = qobject_cast<QGridLayout*>(this->layout()))
      grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  connect(this, &QFileDialog::currentChanged, this, &OpenPictureDialog::ShowPreview);
}

void OpenPictureDialog::ShowPreview(const QString& path) {
  preview_ = path.isEmpty()
                 ? PicturePreview{}
                 : LoadPicturePreview(QFile::encodeName(path).toStdString(), kPreviewSide);
  if (preview_.image.isNull()) {
    pictureLabel_->clear();
    sizeLabel_->clear();
    return;
  }
  pictureLabel_->setPixmap(QPixmap::fromImage(preview_.image));
  sizeLabel_->setText(QStringLiteral("(%1 x %2)")
                          .arg(preview_.originalSize.width())
                          .arg(preview_.originalSize.height()));
}

std::vector<std::string> OpenPictureDialog::ChosenFiles() const {
  std::vector<std::string> files;
  for (const QString& path : selectedFiles()) {
    const QByteArray bytes = QFile::encodeName(path);
    std::string file(bytes.constData(), size_t(bytes.size()));
    if (!IsDirectory(file)) files.push_back(std::move(file));
  }
  return files;
}

std::optional<std::vector<std::string>> ExecuteOpenPictureDialog(QWidget* owner) {
  if (g_hook) return g_hook(owner);
  KeepQtSettingsOffDisk();
  OpenPictureDialog dialog(owner);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.ChosenFiles();
}

void SetOpenPictureDialogForTesting(OpenPictureDialogHook hook) { g_hook = std::move(hook); }
