// The run as the window hosts it: the checks before it, its boxes and log
// entries, the progress bar and the locked window.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

#include <filesystem>

#include "FormPeer.h"
#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "conversion/JpegFixtures.h"
#include "platform/DesktopFolder.h"
#include "platform/widgets/Application.h"

using namespace fixtures;

namespace {

// A window whose destination is a folder the test chose, with every message
// box answered by the test and the bar's positions recorded.
class RunTest : public ::testing::Test {
 public:
  // The desktop locator is installed before the window is built, so a desktop lookup made while
  // the window is built already finds dir_/Desktop. The bar's valueChanged is connected before any
  // run, so bar_ sees every position. Boxes shown while the window and its destination were set up
  // are cleared, so each test counts only its own.
  RunTest() {
    SetDesktopLocatorForTesting([this] { return DesktopLocation{S_OK, true, dir_ / "Desktop"}; });
    form_ = std::make_unique<TForm_Main>();
    QObject::connect(F().ProgressBar_Main(), &QProgressBar::valueChanged,
                     [this](int value) { bar_.push_back(value); });
    std::filesystem::create_directories(dir_ / "src");
    Designate(dir_ / "out");
    boxes_.Clear();
  }
  // Resetting the window here, in the body, destroys it before bar_, which the valueChanged lambda
  // writes to. Member destruction alone would free bar_ first, since it is declared last. The
  // locator is cleared only after the window is gone, so the window never outlives it.
  ~RunTest() override {
    form_.reset();
    SetDesktopLocatorForTesting(nullptr);
  }

  // Designated mode with no subfolder makes the destination exactly the given folder.
  // RefreshDestination comes last so it reads the three values just set.
  void Designate(const std::string& folder) {
    F().SetSaveType(SaveType::Designated);
    F().SetDesignatedPath(folder);
    F().SetSubfolder(false);
    F().RefreshDestination();
  }

  // Creates any folders the name implies, as for "one/a.jpg", before writing the bytes, then puts
  // the path in the list. The full path is returned so a test can read the source back.
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / ("src/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
    F().AddFileToList(path);
    return path;
  }

  // error.txt is read from dir_, the folder module_ gives as the executable's.
  std::string Log() const { return ReadFileBytes(dir_ / "error.txt"); }
  // bar_ is cleared first, so each check sees only the positions from this run. Execute returns
  // only after the run's last box has been answered by the recorder.
  void Run() {
    bar_.clear();
    F().Execute();
  }

  TempDir dir_;
  // dir_ is declared first, so it already exists when module_ is built from its path.
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
  // A fresh peer over *form_ on every call, so it needs form_ to be non-null.
  FormPeer F() const { return FormPeer(*form_); }

  std::unique_ptr<TForm_Main> form_;
  std::vector<int> bar_;
};

// Every refusal comes before any work. There is exactly one box, the bar never moves, and the
// window is left unlocked. Across all cases neither a log nor the destination folder is created.
TEST_F(RunTest, ChecksBeforeTheRun) {
  struct Case {
    const char* what;
    std::function<void(RunTest&)> setUp;
    const char* text;
    const char* caption;
    unsigned flags;
  } cases[] = {
      {"empty list", [](RunTest&) {}, "リストにファイルを追加してください。", "リストにファイルがありません",
       MB_ICONINFORMATION},
      {"no destination",
       [](RunTest& t) {
         t.Source("a.jpg", SizedJpeg());
         t.F().SetSaveType(SaveType::None);
         t.F().RefreshDestination();
       },
       "保存先を選択してください。", "保存先が選択されていません", MB_ICONINFORMATION},
      {"beside the sources",
       [](RunTest& t) {
         t.Source("a.jpg", SizedJpeg());
         // These two clicks leave the destination at the sources' own folder, which the run
         // refuses with code 003.
         t.F().MenuItem_SameClick();
         t.F().MenuItem_FolderClick();
       },
       "上書き保存はできません。保存先を選択し直してください。",
       "保存先を選択し直してください　（エラーコード：003）", MB_ICONERROR},
  };
  // The list and destination are reset on each pass, so one case's setUp cannot leak into the
  // next. Boxes shown during setUp are discarded before the run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    F().Button_ClearClick();
    Designate(dir_ / "out");
    c.setUp(*this);
    boxes_.Clear();
    F().ProgressBar_Main()->setValue(0);
    Run();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, c.text);
    EXPECT_EQ(boxes_.Boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes_.Boxes()[0].flags, c.flags);
    EXPECT_TRUE(bar_.empty());
    EXPECT_TRUE(F().Button_Exec()->isEnabled());
    EXPECT_EQ(Application::CurrentCursor(), Application::Cursor::Default);
  }
  EXPECT_FALSE(FileExists(dir_ / "error.txt"));
  EXPECT_FALSE(FileExists(dir_ / "out"));
}

TEST_F(RunTest, EachFailureIsReportedWithItsCodeAndTheOthersAreWritten) {
  const std::string good = SizedJpeg(67, 45, true);
  // A folder already stands where out/folder.jpg would be saved, so that file fails at saving
  // (022). Its box names the output path, not the source.
  std::filesystem::create_directories(dir_ / "out/folder.jpg");
  struct Case {
    const char* name;
    std::string bytes;  // empty with missing: no file at all
    bool missing;
    const char* caption;  // null: written
    bool headIsOutput;
  } cases[] = {
      {"good.jpg", good, false, nullptr, false},
      {"missing.jpg", "", true, "エラーコード：018　　LoadFromFile 例外", false},
      {"png.jpg", PngFileBytes(), false, "エラーコード：018　　LoadFromFile 例外", false},
      {"cut.jpg", CutBeforeFirstSos(good), false, "エラーコード：018　　LoadFromFile 例外", false},
      {"twelve.jpg", WithPrecision(good, 12), false, "エラーコード：018　　LoadFromFile 例外", false},
      {"empty.jpg", "", false, "エラーコード：020　　TBitmap への Assign 例外", false},
      {"frames.jpg", WithSecondFrame(good), false, "エラーコード：020　　TBitmap への Assign 例外", false},
      {"folder.jpg", good, false, "エラーコード：022　　SaveToFile 例外", true},
      {"truncated.jpg", CutInsideFirstScan(good), false, nullptr, false},
      {"last.jpg", good, false, nullptr, false},
  };
  for (const Case& c : cases) {
    // The missing case is listed without any file being written, unlike "empty.jpg", which exists
    // with zero bytes.
    if (c.missing)
      F().AddFileToList(dir_ / "src/missing.jpg");
    else
      Source(c.name, c.bytes);
  }
  // Standard error is captured only around the run, so the diagnostics hold just its lines.
  testing::internal::CaptureStderr();
  Run();
  const std::string diagnostics = testing::internal::GetCapturedStderr();

  // The final box is left out, so reports holds the failure boxes in run order, one for each case
  // with a caption.
  std::vector<ShownBox> reports;
  for (const ShownBox& box : boxes_.Boxes())
    if (box.caption != "終了") reports.push_back(box);
  size_t next = 0;
  std::string log = Log();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_ / (std::string("src/") + c.name);
    const std::string output = dir_ / (std::string("out/") + c.name);
    // A written output must start with SOI and an APP0 marker. truncated.jpg reaches this branch
    // too: a cut inside the first scan still gives an output.
    if (c.caption == nullptr) {
      const std::string written = ReadFileBytes(output);
      ASSERT_GE(written.size(), 4u);
      EXPECT_EQ(written.substr(0, 4), "\xFF\xD8\xFF\xE0");  // SOI, then JFIF, no Exif
      continue;
    }
    ASSERT_LT(next, reports.size());
    const ShownBox& box = reports[next++];
    // The tail follows the code in the caption. For example, png.jpg's caption holds "018", so its
    // box ends with the open-failure lines; 020 falls to the last choice.
    const std::string tail = std::string(c.caption).find("018") != std::string::npos
                                 ? "\n上記ファイルを開けませんでした。\n次のファイルから実行を再開します。"
                             : std::string(c.caption).find("022") != std::string::npos
                                 ? "\n上記ファイルの保存に失敗しました。\n次のファイルから実行を再開します。"
                                 : "\n上記ファイルのコンバートに失敗しました。\n次のファイルから実行を再開します。";
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, (c.headIsOutput ? output : source) + tail);
    // The cause goes to standard error only, after the code and the path.
    const std::string diagnostic = "pelorin: " + std::string(c.caption).substr(std::string("エラーコード：").size(), 3) +
                                   " " + (c.headIsOutput ? output : source) + ": ";
    EXPECT_NE(diagnostics.find(diagnostic), std::string::npos) << diagnostics;
    EXPECT_EQ(box.flags, MB_ICONWARNING);
    std::string entry = box.caption + "\n" + box.text + "\n";
    std::string crlf;
    // The log stores each box as caption, then text, then a line end, with every \n written as
    // \r\n.
    for (char ch : entry) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const size_t at = log.find(crlf);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) log.erase(0, at + crlf.size());  // entries come in run order
  }
  // No report was shown beyond the cases that expect one.
  EXPECT_EQ(next, reports.size());
  // The run removed nothing that stood in the way of a save.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out/folder.jpg"));
  EXPECT_EQ(boxes_.Boxes().back().caption, "終了");
  EXPECT_EQ(boxes_.Boxes().back().text, "作業が終了しました。");
  // Every file, failed or not, moved the bar by six ticks.
  EXPECT_EQ(F().progressTotal(), F().progressStep() * 6 * std::size(cases));
}

// error.txt is a FIFO: a report's entry is dropped and the run goes on to
// its final box instead of waiting for a reader forever.
TEST_F(RunTest, ErrorLogThatIsAFifoDoesNotHoldTheRun) {
  // error.txt is made a FIFO with no reader. The missing file then forces one report whose log
  // entry would go there.
  ASSERT_EQ(mkfifo((dir_ / "error.txt").c_str(), 0600), 0);
  F().AddFileToList(dir_ / "src/missing.jpg");
  Source("a.jpg", SizedJpeg());
  Run();
  // Exactly the 018 report and then the final box, so the run did not stop at the log.
  EXPECT_EQ(boxes_.Captions(), (std::vector<std::string>{"エラーコード：018　　LoadFromFile 例外", "終了"}));
  // The file listed after the failure is still converted.
  EXPECT_TRUE(FileExists(dir_ / "out/a.jpg"));
}

// Standard error shows a name's control characters escaped: a report stays
// on one line, and a name cannot send commands to the terminal.
TEST_F(RunTest, DiagnosticShowsControlCharactersOfANameEscaped) {
  // The name holds a line feed and an escape sequence. No such file exists, so the run reports 018
  // with the system's "No such file" cause.
  F().AddFileToList(dir_ / "src/gone\n\x1B[2J.jpg");
  testing::internal::CaptureStderr();
  Run();
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  // Only the control bytes become \xNN; the printable "[2J" stays as it is.
  EXPECT_NE(diagnostics.find("pelorin: 018 " + (dir_ / "src/gone\\x0A\\x1B[2J.jpg") + ": No such file or directory\n"),
            std::string::npos)
      << diagnostics;
  // The box text starts with the raw path up to and including its line feed.
  EXPECT_EQ(boxes_.Boxes().front().text.substr(0, (dir_ / "src/gone\n").size()), dir_ / "src/gone\n");  // the box keeps the name
}

// The look option reaches the run: a photo stored sideways comes out upright
// with it, and as stored without it.
TEST_F(RunTest, LookOptionDecidesWhetherASidewaysPhotoIsTurned) {
  JpegOptions sideways;
  sideways.width = 40;
  sideways.height = 24;
  // 40x24 pixels with an Exif APP1 segment giving orientation 6, a quarter turn.
  sideways.markers = {{JPEG_APP0 + 1, ExifWithOrientation(6)}};
  Source("a.jpg", MakeJpeg(sideways));
  // Automatic overwrite lets the second pass replace out/a.jpg without a question box.
  F().SetOverwrite(true);
  for (bool look : {true, false}) {
    SCOPED_TRACE(look);
    // The menu action is triggered only when the option differs, so keepLook() equals look for
    // this pass.
    if (F().keepLook() != look) F().MenuItem_Look()->Action()->trigger();
    Run();
    const RgbImage output = ReferenceDecode(ReadFileBytes(dir_ / "out/a.jpg"), false);
    // With the option on, width and height swap: 40x24 comes out as 24x40.
    EXPECT_EQ(output.width, look ? 24 : 40);
    EXPECT_EQ(output.height, look ? 40 : 24);
  }
}

TEST_F(RunTest, FolderThatCannotBeMadeIsReportedOncePerFile) {
  // blocker is a plain file, so no folder can be made under it.
  WriteFileBytes(dir_ / "blocker", "x");
  Designate(dir_ / "blocker");
  F().SetSubfolder(true);
  F().RefreshDestination();
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Source(name, SizedJpeg());
  Run();
  // Three reports, one for each file, and then the final box.
  ASSERT_EQ(boxes_.Boxes().size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes_.Boxes()[i].caption, "エラーコード：019　　ForceDirectories 失敗");
    EXPECT_EQ(boxes_.Boxes()[i].text, (dir_ / "blocker/KOVA") +
                                          "\n上記パスを作成できませんでした。\n次のファイルから実行を再開します。");
  }
  // Each of the three failed files still counts six ticks: 3 × 6 = 18.
  EXPECT_EQ(F().progressTotal(), F().progressStep() * 18);
  // The failed attempts left the blocking file's content as it was.
  EXPECT_EQ(ReadFileBytes(dir_ / "blocker"), "x");
}

TEST_F(RunTest, OverwriteQuestion) {
  const std::string source = Source("a.jpg", SizedJpeg());
  std::filesystem::create_directories(dir_ / "out");
  struct Case {
    const char* what;
    bool automatic;
    int answer;
    bool replaced;
  } cases[] = {
      {"no", false, IDNO, false},
      {"yes", false, IDYES, true},
      {"automatic", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_ / "out/a.jpg", "old");
    std::remove((dir_ / "error.txt").c_str());
    F().SetOverwrite(c.automatic);
    boxes_.Clear();
    // The recorder answers the warning box. The automatic case sets no answer, because no question
    // is expected.
    if (!c.automatic) boxes_.Answer(c.answer);
    Run();
    std::vector<std::string> expected;
    // No answers "上書きせず次へ進みます". With automatic overwrite the answer is 0, not IDNO, so only the
    // final box appears.
    if (!c.automatic) expected.push_back("※※警告※※");
    if (c.answer == IDNO) expected.push_back("上書きせず次へ進みます");
    expected.push_back("終了");
    EXPECT_EQ(boxes_.Captions(), expected);
    if (!c.automatic) {
      EXPECT_EQ(boxes_.Boxes()[0].text,
                "上書きしてもよろしいですか？\n\n※※警告※※\n\nもしも失敗したとき、ファイルの内容は完全に失われます。");
      EXPECT_EQ(boxes_.Boxes()[0].flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
    if (c.answer == IDNO) {
      EXPECT_EQ(boxes_.Boxes()[1].text, "次のファイルから実行を再開します。");
      EXPECT_EQ(boxes_.Boxes()[1].flags, MB_ICONINFORMATION);
    }
    // The output is replaced exactly when the case says so.
    EXPECT_EQ(ReadFileBytes(dir_ / "out/a.jpg") != "old", c.replaced);
    EXPECT_FALSE(FileExists(dir_ / "error.txt"));
    // Six ticks whether the file was replaced or skipped.
    EXPECT_EQ(F().progressTotal(), F().progressStep() * 6);
  }
  // The source still starts with SOI: overwriting only ever touched the output.
  EXPECT_EQ(ReadFileBytes(source).substr(0, 2), "\xFF\xD8");
}

// Same-as-source takes the first listed file's folder. Both files go to src/one/KOVA, and none to
// the second file's folder.
TEST_F(RunTest, SameAsSourceWritesEveryFileBesideTheFirst) {
  Source("one/a.jpg", SizedJpeg());
  Source("two/b.jpg", SizedJpeg());
  F().MenuItem_SameClick();
  EXPECT_EQ(F().DestinationText(), dir_ / "src/one/KOVA");
  Run();
  EXPECT_TRUE(FileExists(dir_ / "src/one/KOVA/a.jpg"));
  EXPECT_TRUE(FileExists(dir_ / "src/one/KOVA/b.jpg"));
  EXPECT_FALSE(FileExists(dir_ / "src/two/KOVA"));
}

TEST_F(RunTest, BarPositionsForOneFile) {
  Source("a.jpg", SizedJpeg());
  // Checked at the moment the final box shows: the bar is full, the button is enabled again, and
  // the cursor is back to normal.
  boxes_.OnBox([this](const ShownBox& box) {
    EXPECT_EQ(box.caption, "終了");
    EXPECT_EQ(F().ProgressBar_Main()->value(), 100);
    EXPECT_TRUE(F().Button_Exec()->isEnabled());
    EXPECT_EQ(Application::CurrentCursor(), Application::Cursor::Default);
    return IDOK;
  });
  Run();
  // Six positions for the file's six ticks, ending at 99. Then 100 while the final box shows, then
  // back to 0 once it is answered.
  EXPECT_EQ(bar_, (std::vector<int>{16, 33, 49, 66, 83, 99, 100, 0}));
}

TEST_F(RunTest, BarEndsAt99BeforeTheFinalBox) {
  const std::string jpeg = SizedJpeg(8, 8);
  // The last three positions are always 99, 100, 0, whatever the file count. Before the reset the
  // bar only moves forward, and the total is six ticks per file.
  for (int n : {1, 3, 7, 100}) {
    SCOPED_TRACE(n);
    F().Button_ClearClick();
    for (int i = 0; i < n; ++i) Source("n" + std::to_string(i) + ".jpg", jpeg);
    F().SetOverwrite(true);
    Run();
    ASSERT_GE(bar_.size(), 3u);
    EXPECT_EQ(bar_[bar_.size() - 3], 99);
    EXPECT_EQ(bar_[bar_.size() - 2], 100);
    EXPECT_EQ(bar_.back(), 0);
    EXPECT_TRUE(std::is_sorted(bar_.begin(), bar_.end() - 1));
    EXPECT_EQ(F().progressTotal(), F().progressStep() * 6 * n);
  }
}

TEST_F(RunTest, WindowIsLockedWhileTheRunWorks) {
  Source("a.jpg", SizedJpeg());
  Source("b.jpg", SizedJpeg());
  std::filesystem::create_directories(dir_ / "out");
  // An old a.jpg makes the run stop at a warning box, which is where the checks below run.
  WriteFileBytes(dir_ / "out/a.jpg", "old");
  boxes_.Clear();
  boxes_.OnBox([this](const ShownBox& box) -> std::optional<int> {
    if (box.caption == "※※警告※※") {
      EXPECT_EQ(Application::CurrentCursor(), Application::Cursor::HourGlass);
      // The wait cursor is the window's: boxes show the arrow.
      EXPECT_EQ(form_->cursor().shape(), Qt::WaitCursor);
      // No application-wide override cursor is set; only the window's own cursor changes.
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
      // The five buttons are locked, but the list stays enabled.
      for (QPushButton* b : F().FiveButtons()) EXPECT_FALSE(b->isEnabled());
      EXPECT_TRUE(F().ListBox_List()->isEnabled());
      // Keys in the list change nothing while the run works through it.
      F().ListBox_List()->selectAll();
      QTest::keyClick(F().ListBox_List(), Qt::Key_Delete);
      EXPECT_EQ(F().ItemCount(), 2);
      // Closing asks whether to stop; No carries on.
      EXPECT_FALSE(form_->close());
      return IDYES;
    }
    if (box.caption == "中止の確認") return IDNO;
    return IDOK;
  });
  Run();
  // The question from close() comes between the warning and the final box.
  EXPECT_EQ(boxes_.Captions(), (std::vector<std::string>{"※※警告※※", "中止の確認", "終了"}));
  EXPECT_EQ(Application::CurrentCursor(), Application::Cursor::Default);
  EXPECT_EQ(form_->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(F().Button_Save()->isEnabled());
  EXPECT_EQ(F().ItemCount(), 2);  // the run never changes the list
  EXPECT_TRUE(FileExists(dir_ / "out/b.jpg"));
}

// Close and Yes during a run: the file being committed finishes, the later
// ones are left untouched, the run says it stopped and the window closes;
// its settings are written as at any close.
TEST_F(RunTest, CloseAndYesStopsAfterTheFileBeingCommitted) {
  // The old b.jpg makes the warning appear at the second file, after a.jpg is committed.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Source(name, SizedJpeg());
  std::filesystem::create_directories(dir_ / "out");
  WriteFileBytes(dir_ / "out/b.jpg", "old");
  form_->show();
  boxes_.Clear();
  boxes_.OnBox([this](const ShownBox& box) -> std::optional<int> {
    if (box.caption == "※※警告※※") {
      // Closing while b.jpg waits on its question: the stop question is asked here, inside this
      // handler.
      EXPECT_FALSE(form_->close());  // asks, and stops once this file is done
      return IDYES;
    }
    if (box.caption == "中止の確認") {
      EXPECT_EQ(box.text, "実行中です。中止しますか？");
      EXPECT_EQ(box.flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      return IDYES;
    }
    if (box.caption == "中止") {
      EXPECT_EQ(box.text, "作業を中止しました。");
      EXPECT_EQ(box.flags, MB_ICONINFORMATION);
      // The stop box comes after the run has ended, not while it works.
      EXPECT_FALSE(F().Running());
    }
    return IDOK;
  });
  Run();
  // No final "終了" box: the stop box replaces it.
  EXPECT_EQ(boxes_.Captions(), (std::vector<std::string>{"※※警告※※", "中止の確認", "中止"}));
  EXPECT_TRUE(FileExists(dir_ / "out/a.jpg"));
  EXPECT_NE(ReadFileBytes(dir_ / "out/b.jpg"), "old");
  EXPECT_EQ(ReadFileBytes(dir_ / "out/b.jpg").substr(0, 2), "\xFF\xD8");
  // Files after the one being committed are never started.
  EXPECT_FALSE(FileExists(dir_ / "out/c.jpg"));
  EXPECT_FALSE(FileExists(dir_ / "out/d.jpg"));
  EXPECT_FALSE(form_->isVisible());  // closed
  // Two files were handled, at six ticks each: 2 × 6 = 12.
  EXPECT_EQ(F().progressTotal(), F().progressStep() * 12);
  EXPECT_EQ(LeftoverTemporaryFiles(dir_ / "out"), std::vector<std::string>());
  // Destroying the window writes its settings file beside the module path.
  form_.reset();
  EXPECT_TRUE(FileExists(dir_ / "pelorin.ini"));
}

// The window's event loop runs while a large picture is prepared: it paints,
// and the bar moves as files are committed.
TEST_F(RunTest, WindowPaintsWhileALargePictureIsPrepared) {
  JpegOptions large;
  // A picture this large takes long enough to prepare that the 5 ms timer fires during it.
  large.width = 3000;
  large.height = 2000;
  Source("large.jpg", MakeJpeg(large));
  Source("small.jpg", SizedJpeg());
  form_->show();
  int paintsBeforeTheFirstCommit = 0;
  struct PaintCounter : QObject {
    std::function<void()> onPaint;
    // false passes the paint on, so counting never stops the bar from painting.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) onPaint();
      return false;
    }
  } counter;
  // Only paints made while the first file is still uncommitted show that the event loop ran during
  // preparation.
  counter.onPaint = [&] {
    if (F().Running() && F().NextToCommit() == 0) ++paintsBeforeTheFirstCommit;
  };
  F().ProgressBar_Main()->installEventFilter(&counter);
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [&] { F().ProgressBar_Main()->update(); });
  // Repaints are only requested; a paint happens only if events are processed during the run.
  repaint.start(5);
  Run();
  repaint.stop();
  EXPECT_GT(paintsBeforeTheFirstCommit, 0);
  EXPECT_TRUE(FileExists(dir_ / "out/large.jpg"));
  ASSERT_GE(bar_.size(), 3u);
  // Even with paints in between, the bar's sequence ends 99, 100, 0.
  EXPECT_EQ(std::vector<int>(bar_.end() - 3, bar_.end()), (std::vector<int>{99, 100, 0}));
  EXPECT_TRUE(std::is_sorted(bar_.begin(), bar_.end() - 1));
}

}  // namespace
