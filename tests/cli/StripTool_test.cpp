// pelorin-strip as scripts run it: the built executable in a child process,
// in a scratch folder, with real files, real JPEGs and real signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cli/JsonReader.h"
#include "conversion/ConversionRun.h"
#include "conversion/JpegFixtures.h"

namespace {

using namespace std::chrono_literals;
using namespace fixtures;

// The built executable's path, from the macro PELORIN_STRIP_EXECUTABLE that the build must define.
const std::string kTool = PELORIN_STRIP_EXECUTABLE;

// A camera-like file: a picture behind an Exif segment with a thumbnail.
std::string CameraJpeg() {
  JpegOptions options;
  // The Exif data rides in an APP1 marker.
  options.markers = {{JPEG_APP0 + 1, ExifWithThumbnail()}};
  return MakeJpeg(options);
}

// Splits on newlines; a last line without its newline still counts, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh file of the tool: JFIF, nothing of the source's Exif, the picture's size.
::testing::AssertionResult IsFreshJpeg(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  // Requires the start-of-image marker followed at once by an APP0 segment.
  if (bytes.substr(0, 4) != "\xFF\xD8\xFF\xE0") return ::testing::AssertionFailure() << path << " is no JFIF file";
  // Any occurrence of "Exif" anywhere in the bytes fails the check, not only an APP1 segment.
  if (bytes.find("Exif") != std::string::npos) return ::testing::AssertionFailure() << path << " holds Exif";
  const RgbImage decoded = ReferenceDecode(bytes, false);
  // The size is fixed at 67×45, so only outputs of sources with those dimensions pass.
  if (decoded.width != 67 || decoded.height != 45) return ::testing::AssertionFailure() << path << ": wrong size";
  return ::testing::AssertionSuccess();
}

class StripToolTest : public ::testing::Test {
 protected:
  // Makes "kind:path" in the scratch folder: jpeg, png, empty, text or dir.
  void Make(const std::string& entry) {
    // The kind is what comes before the first colon, and the path relative to the scratch folder
    // is what comes after it; parent folders are made first.
    const size_t colon = entry.find(':');
    const std::string kind = entry.substr(0, colon);
    const std::string path = dir_ / entry.substr(colon + 1);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (kind == "dir") {
      std::filesystem::create_directories(path);
      return;
    }
    // Any kind other than jpeg, png or text, e.g. "empty", gives a file of no bytes.
    const std::string bytes = kind == "jpeg"  ? camera_
                              : kind == "png" ? PngFileBytes()
                              : kind == "text" ? std::string("not a picture\n")
                                               : std::string();
    WriteFileBytes(path, bytes);
    // Only files are recorded, so a case's kept list may name only files, since made_.at would
    // throw on a folder.
    made_[entry.substr(colon + 1)] = bytes;
  }

  // Runs the tool with the scratch folder as its working directory, so relative paths in args
  // resolve there; any workingDirectory the caller set is replaced.
  ProcessResult Run(const std::vector<std::string>& args, ProcessOptions options = {}) {
    options.workingDirectory = dir_.Path();
    return RunProgram(kTool, args, options);
  }

  TempDir dir_;
  // The same camera bytes serve every jpeg entry, so kept checks and later tests compare against
  // them.
  std::string camera_ = CameraJpeg();
  std::map<std::string, std::string> made_;
};

// The cases in kInvocations fill these fields in order, so reordering fields changes every case's
// meaning.
struct InvocationCase {
  const char* name;
  std::vector<std::string> make;  // kind:path, see Make
  std::vector<std::string> args;
  int exit;
  // The lines on standard error, in order, each after "pelorin-strip: "
  // (a usage error adds the line that points to --help).
  std::vector<std::string> messages;
  std::vector<std::string> written = {};  // fresh outputs
  std::vector<std::string> kept = {};     // files made above, unchanged
  std::vector<std::string> absent = {};
  // Given to the child as standard input, for the -0 cases.
  std::string input = {};
  // A file size limit for the child; the full-disk case sets 100 so that writing the output fails.
  std::optional<rlim_t> fileSizeLimit = {};
};

// Lets gtest name a failing case by its name alone instead of dumping its bytes.
void PrintTo(const InvocationCase& c, std::ostream* os) { *os << c.name; }

class InvocationTest : public StripToolTest, public ::testing::WithParamInterface<InvocationCase> {};

TEST_P(InvocationTest, ExitStatusMessagesAndFiles) {
  const InvocationCase& c = GetParam();
  for (const std::string& entry : c.make) Make(entry);
  ProcessOptions options;
  options.input = c.input;
  options.fileSizeLimit = c.fileSizeLimit;
  const ProcessResult result = Run(c.args, options);

  EXPECT_EQ(result.exitCode, std::optional<int>(c.exit));
  // None of these cases uses --json, so standard output must stay empty.
  EXPECT_EQ(result.out, "");
  std::vector<std::string> lines = Lines(result.err);
  // With exit status 2 the last line must be the pointer to --help, and it is dropped before the
  // messages are counted.
  if (c.exit == 2 && !lines.empty()) {
    EXPECT_EQ(lines.back(), "Try 'pelorin-strip --help' for more information.");
    lines.pop_back();
  }
  ASSERT_EQ(lines.size(), c.messages.size()) << result.err;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("pelorin-strip: " + c.messages[i], 0), 0u) << lines[i];
  for (const std::string& path : c.written) EXPECT_TRUE(IsFreshJpeg(dir_ / path));
  for (const std::string& path : c.kept) EXPECT_EQ(ReadFileBytes(dir_ / path), made_.at(path)) << path;
  for (const std::string& path : c.absent) EXPECT_FALSE(FileExists(dir_ / path)) << path;
  // No case may leave a temporary file behind, whatever its outcome.
  EXPECT_EQ(LeftoverTemporaryFiles(dir_.Path()), std::vector<std::string>());
}

// Fields in order: name, make, args, exit, messages, written, kept, absent, input, fileSizeLimit.
const InvocationCase kInvocations[] = {
    // Usage errors touch nothing.
    {"NoArguments", {}, {}, 2, {"one of -o DIR and --in-place is required"}},
    {"NeitherOutputNorInPlace", {"jpeg:a.jpg"}, {"a.jpg"}, 2, {"one of -o DIR and --in-place"}, {}, {"a.jpg"}},
    {"OutputAndInPlace", {"jpeg:a.jpg"}, {"-o", "out", "--in-place", "a.jpg"}, 2,
     {"-o and --in-place exclude each other"}, {}, {"a.jpg"}, {"out"}},
    {"NoPath", {}, {"-o", "out"}, 2, {"no PATH given"}, {}, {}, {"out"}},
    {"BadJobs", {"jpeg:a.jpg"}, {"-j", "zero", "-o", "out", "a.jpg"}, 2, {"invalid number of jobs 'zero'"}, {},
     {"a.jpg"}, {"out"}},
    {"UnknownOption", {"jpeg:a.jpg"}, {"--colour", "-o", "out", "a.jpg"}, 2, {"unknown option '--colour'"}, {},
     {"a.jpg"}, {"out"}},

    {"NamedFilesInAnyCaseOfTheExtension", {"jpeg:a.jpg", "jpeg:b.JPEG", "jpeg:c.jfif"},
     {"-o", "out", "a.jpg", "b.JPEG", "c.jfif"}, 0, {}, {"out/a.jpg", "out/b.JPEG", "out/c.jfif"},
     {"a.jpg", "b.JPEG", "c.jfif"}},
    {"OptionsAfterThePathsAndTheFolderMadeWithParents", {"jpeg:a.jpg"}, {"a.jpg", "-qj1", "-o", "x/y/out"}, 0, {},
     {"x/y/out/a.jpg"}},
    {"DoubleDashBeforeANameLikeAnOption", {"jpeg:-q.jpg"}, {"-o", "out", "--", "-q.jpg"}, 0, {}, {"out/-q.jpg"}},

    {"EachFailureCodeInOneRun",
     {"jpeg:src/good.jpg", "png:src/png.jpg", "empty:src/empty.jpg", "text:src/notes.txt", "jpeg:src/folder.jpg",
      "dir:out/folder.jpg", "dir:src/sub", "jpeg:src/last.jpg"},
     {"-o", "out", "src/good.jpg", "src/missing.jpg", "src/png.jpg", "src/empty.jpg", "src/notes.txt",
      "src/folder.jpg", "src/sub", "src/last.jpg"},
     1,
     {"018 src/missing.jpg: No such file or directory", "018 src/png.jpg: Not a JPEG file",
      "020 src/empty.jpg: Empty input file", "input src/notes.txt: not a JPEG file name",
      "022 out/folder.jpg: ", "input src/sub: is a folder (-r takes the JPEG files in it)"},
     {"out/good.jpg", "out/last.jpg"},
     {"src/png.jpg", "src/empty.jpg"},
     {"out/png.jpg", "out/empty.jpg", "out/notes.txt", "out/missing.jpg"}},
    {"OutputFolderBlockedByAFile", {"jpeg:a.jpg", "text:out"}, {"-o", "out/sub", "a.jpg"}, 1,
     {"019 out/sub: File exists"}, {}, {"out"}},
    {"FullDiskLeavesNoOutput", {"jpeg:a.jpg"}, {"-o", "out", "a.jpg"}, 1, {"022 out/a.jpg: File too large"}, {},
     {"a.jpg"}, {"out/a.jpg"}, {}, rlim_t(100)},

    {"ExistingOutputIsSkipped", {"jpeg:a.jpg", "jpeg:b.jpg", "text:out/a.jpg"}, {"-o", "out", "a.jpg", "b.jpg"}, 1,
     {"skip a.jpg: out/a.jpg exists"}, {"out/b.jpg"}, {"out/a.jpg"}},
    {"OverwriteReplacesIt", {"jpeg:a.jpg", "text:out/a.jpg"}, {"--overwrite", "-o", "out", "a.jpg"}, 0, {},
     {"out/a.jpg"}},

    {"RecursiveKeepsTheTreeUnderTheFolderName",
     {"jpeg:src/a.jpg", "jpeg:src/x/b.JPG", "jpeg:src/x/y/c.jpeg", "text:src/x/notes.txt", "png:src/x/y/z/p.png",
      "jpeg:src/x/y/z/d.jpe", "dir:src/x/empty", "jpeg:top.jpg"},
     {"-r", "-o", "out", "src", "top.jpg"}, 0, {},
     {"out/src/a.jpg", "out/src/x/b.JPG", "out/src/x/y/c.jpeg", "out/src/x/y/z/d.jpe", "out/top.jpg"},
     {"src/x/notes.txt"},
     {"out/src/x/notes.txt", "out/src/x/y/z/p.png", "out/a.jpg", "out/src/x/empty"}},
    {"RecursiveDotGivesTheTreeWithoutAName", {"jpeg:src/a.jpg", "jpeg:src/x/b.jpg", "dir:out"},
     {"-r", "-o", "out", "."}, 0, {}, {"out/src/a.jpg", "out/src/x/b.jpg"}, {}, {"out/out"}},
    {"RecursiveFolderBlockedByAFile", {"jpeg:src/a.jpg", "jpeg:src/x/b.jpg", "text:out/src/x"},
     {"-r", "-o", "out", "src"}, 1, {"019 out/src/x: File exists"}, {"out/src/a.jpg"}, {"out/src/x"}},
    {"RecursiveLeavesOutTheOutputFolder", {"jpeg:src/a.jpg", "jpeg:src/clean/old.jpg"},
     {"-r", "-o", "src/clean", "src"}, 0, {}, {"src/clean/src/a.jpg"}, {"src/clean/old.jpg"},
     {"src/clean/src/clean"}},
    {"NoFilesInAFolder", {"dir:empty", "text:empty/notes.txt"}, {"-r", "-o", "out", "empty"}, 0, {}, {}, {},
     {"out"}},

    {"SameNameFromTwoFolders", {"jpeg:a/x.jpg", "jpeg:b/x.jpg"}, {"-o", "out", "a/x.jpg", "b/x.jpg"}, 1,
     {"collision b/x.jpg: out/x.jpg is also the output of a/x.jpg"}, {"out/x.jpg"}},
    {"SameNameFromTwoFoldersWithRecursive", {"jpeg:a/x.jpg", "jpeg:b/x.jpg"}, {"-r", "-o", "out", "a", "b"}, 0, {},
     {"out/a/x.jpg", "out/b/x.jpg"}},
    {"OutputWouldReplaceItsSource", {"jpeg:src/a.jpg"}, {"--overwrite", "-o", "./src/", "src/a.jpg"}, 1,
     {"collision src/a.jpg: ./src/a.jpg is a source of this run"}, {}, {"src/a.jpg"}},
    {"OutputIsALaterSource", {"jpeg:src/a.jpg", "jpeg:out/a.jpg"},
     {"--overwrite", "-o", "out", "src/a.jpg", "out/a.jpg"}, 1,
     {"collision src/a.jpg: out/a.jpg is a source of this run",
      "collision out/a.jpg: out/a.jpg is also the output of src/a.jpg"},
     {}, {"src/a.jpg", "out/a.jpg"}},

    {"InPlace", {"jpeg:src/a.jpg", "jpeg:b.jpg"}, {"--in-place", "src/a.jpg", "b.jpg"}, 0, {},
     {"src/a.jpg", "b.jpg"}},
    {"InPlaceSameFileTwice", {"jpeg:src/a.jpg"}, {"--in-place", "src/a.jpg", "src//a.jpg"}, 1,
     {"collision src//a.jpg: the same file as src/a.jpg"}, {"src/a.jpg"}},
    {"InPlaceRecursive", {"jpeg:src/a.jpg", "jpeg:src/x/b.jpg", "text:src/x/n.txt"}, {"--in-place", "-r", "src"}, 0,
     {}, {"src/a.jpg", "src/x/b.jpg"}, {"src/x/n.txt"}},

    {"NullSeparatedPathsAfterTheArguments", {"jpeg:a.jpg", "jpeg:b b.jpg", "jpeg:c.jpg"},
     {"-0", "-o", "out", "c.jpg"}, 0, {}, {"out/a.jpg", "out/b b.jpg", "out/c.jpg"}, {}, {},
     std::string("a.jpg\0b b.jpg\0", 14)},
    {"NullSeparatedLastPathWithoutItsNul", {"jpeg:a.jpg"}, {"-0", "-o", "out"}, 0, {}, {"out/a.jpg"}, {}, {},
     "a.jpg"},
    {"NullSeparatedNothing", {}, {"-0", "-o", "out"}, 0, {}, {}, {}, {"out"}},
};

// Each case's name becomes its test name, so names must be unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, InvocationTest, ::testing::ValuesIn(kInvocations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Answers yes and keeps nothing: the window's run, without the window.
class SilentHost : public RunHost {
 public:
  // Every overwrite is accepted, so the in-process run writes as the tool does without asking.
  bool ConfirmOverwrite(int, const std::string&) override { return true; }
  // Any stage failure in the in-process run fails the test.
  void StageFailed(const StageFailure& failure) override { ADD_FAILURE() << failure.head << ": " << failure.cause; }
  void OverwriteDeclined(int, const std::string&) override {}
  void Tick() override {}
};

// Converts the same files in-process with RunConversion, so the tool's bytes can be compared with
// the engine's.
void RunEngine(const std::vector<std::string>& files, const std::string& folder, bool keepLook) {
  RunRequest request;
  request.files = files;
  request.outputFolder = folder;
  request.keepLook = keepLook;
  SilentHost host;
  RunConversion(request, host);
}

// For each source, the tool's output must equal the engine's with keepLook, --plain must equal the
// engine's without it, and for sources marked reference, --plain must equal a plain libjpeg decode
// and re-encode.
TEST_F(StripToolTest, OutputBytesAreTheWindowsAndPlainLibjpegs) {
  struct Source {
    const char* name;
    JpegOptions options;
    bool progressive;  // the output's kind
    bool reference;    // plain libjpeg decodes it as the program does
  };
  JpegOptions camera, progressive, grey, sampled, profiled, cmyk, large;
  camera.markers = {{JPEG_APP0 + 1, ExifWithThumbnail()}};
  progressive.progressive = true;
  grey.components = 1;
  sampled.sampling1x1 = true;
  profiled.markers = {{JPEG_APP0 + 1, XmpPacket()}, {JPEG_APP0 + 2, IccProfile()}};
  cmyk.components = 4;
  cmyk.colorSpace = JCS_CMYK;
  cmyk.adobe = true;
  large.width = 333;
  large.height = 250;
  const Source sources[] = {
      {"camera.jpg", camera, false, true},     {"progressive.jpg", progressive, true, true},
      {"grey.jpg", grey, false, true},         {"sampled.jpg", sampled, false, true},
      {"profiled.jpg", profiled, false, true}, {"cmyk.jpg", cmyk, false, false},
      {"large.jpg", large, false, true},
  };
  std::vector<std::string> files;
  std::filesystem::create_directories(dir_ / "src");
  for (const Source& source : sources) {
    files.push_back(dir_ / (std::string("src/") + source.name));
    WriteFileBytes(files.back(), MakeJpeg(source.options));
  }
  // The output folder sits at index 3, which the replacement below relies on.
  std::vector<std::string> args = {"-j", "2", "-o", dir_ / "tool"};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(Run(args).exitCode, std::optional<int>(0));
  // The folder is swapped before "--plain" is inserted at the front; done the other way round,
  // index 3 would hit "-o".
  args[3] = dir_ / "tool-plain";
  args.insert(args.begin(), "--plain");
  ASSERT_EQ(Run(args).exitCode, std::optional<int>(0));
  // keepLook true matches the tool's default run, false matches --plain.
  RunEngine(files, dir_ / "engine", true);
  RunEngine(files, dir_ / "engine-plain", false);

  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string name = std::string("/") + source.name;
    const std::string tool = ReadFileBytes(dir_ / "tool" + name);
    const std::string plain = ReadFileBytes(dir_ / "tool-plain" + name);
    ASSERT_FALSE(tool.empty());
    EXPECT_TRUE(tool == ReadFileBytes(dir_ / "engine" + name));
    EXPECT_TRUE(plain == ReadFileBytes(dir_ / "engine-plain" + name));
    if (source.reference) {
      const std::string original = ReadFileBytes(dir_ / "src" + name);
      // The CMYK source is left out here, as its reference flag is false.
      EXPECT_TRUE(plain == ReferenceEncode(ReferenceDecode(original, false), source.progressive));
    }
  }
}

TEST_F(StripToolTest, JsonLinesGiveEveryNameBackByteForByteInOrder) {
  // Names with bytes that are not valid UTF-8, control characters, quotes and shell characters,
  // each of which must come back byte for byte.
  const std::vector<std::string> names = {
      "caf\xE9.jpg",      "new\nline.jpg",        "tab\t.jpg",           " lead and trail .jpg",
      "quote\".jpg",      "back\\slash.jpg",      "日本語の写真.jpg",    "\xFF\xFE\x80.jpg",
      "-dash.jpg",        "star*?[.jpg",          "$(touch pwned).jpg",  "semi;touch pwned.jpg",
      "\xE6\x97.jpg",     "\xED\xA0\x80.jpg"};
  std::string input;
  for (const std::string& name : names) {
    WriteFileBytes(dir_ / name, camera_);
    // Each name ends in a NUL, as -0 reads names from standard input.
    input += name + '\0';
  }
  Make("jpeg:skip.jpg");
  // An existing output for skip.jpg makes that source be skipped, since --overwrite is not given.
  Make("text:out/skip.jpg");
  // Three more inputs after the successes: a missing file, a name that is not a JPEG name and
  // holds a control byte, and the skipped one.
  input += std::string("gone\xE9.jpg") + '\0' + "ctl\x01.txt" + '\0' + "skip.jpg" + '\0';
  ProcessOptions options;
  options.input = input;
  const ProcessResult result = Run({"--json", "-0", "-o", "out"}, options);
  // The failures make the exit status 1, even though the other files succeed.
  EXPECT_EQ(result.exitCode, std::optional<int>(1));

  const std::vector<std::string> lines = Lines(result.out);
  // One line per input: the 14 names plus the 3 extra ones.
  ASSERT_EQ(lines.size(), names.size() + 3) << result.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::optional<json::Object> object = json::Parse(lines[i]);
    ASSERT_TRUE(object);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object) keys.push_back(key);
    // std::map keeps keys sorted, so this checks that exactly these six keys are present, not the
    // order in which the line writes them.
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "message", "ms", "output", "path", "status"}));
    const auto& o = *object;
    EXPECT_EQ(o.at("ms").kind, json::Value::Kind::Number);
    EXPECT_GE(o.at("ms").number, 0.0);
    // The first lines are the successes, in the order of standard input.
    if (i < names.size()) {
      EXPECT_EQ(o.at("path").text, names[i]);
      EXPECT_EQ(o.at("output").text, "out/" + names[i]);
      EXPECT_EQ(o.at("status").text, "ok");
      EXPECT_EQ(o.at("code").kind, json::Value::Kind::Null);
      EXPECT_EQ(o.at("message").kind, json::Value::Kind::Null);
      EXPECT_TRUE(IsFreshJpeg(dir_ / ("out/" + names[i])));
    }
  }
  // Reads the i-th line after the successes; each line was already checked to parse above.
  const auto line = [&](size_t i) { return *json::Parse(lines[names.size() + i]); };
  EXPECT_EQ(line(0).at("path").text, "gone\xE9.jpg");
  EXPECT_EQ(line(0).at("status").text, "failed");
  EXPECT_EQ(line(0).at("code").text, "018");
  EXPECT_EQ(line(0).at("message").text, "No such file or directory");
  EXPECT_EQ(line(1).at("path").text, "ctl\x01.txt");
  EXPECT_EQ(line(1).at("output").kind, json::Value::Kind::Null);
  EXPECT_EQ(line(1).at("code").text, "input");
  EXPECT_EQ(line(2).at("status").text, "skipped");
  EXPECT_EQ(line(2).at("code").text, "skip");
  EXPECT_EQ(line(2).at("message").text, "out/skip.jpg exists");

  // Standard error keeps the bytes of a name, but not its control characters.
  EXPECT_EQ(result.err,
            "pelorin-strip: 018 gone\xE9.jpg: No such file or directory\n"
            "pelorin-strip: input ctl\\x01.txt: not a JPEG file name (.jpeg .jpg .jpe .jfif .jfi .jif)\n"
            "pelorin-strip: skip skip.jpg: out/skip.jpg exists\n");
  // A file named pwned could appear only if a name had been run by a shell.
  EXPECT_FALSE(FileExists(dir_ / "pwned"));
  EXPECT_EQ(LeftoverTemporaryFiles(dir_.Path()), std::vector<std::string>());
}

// A run stopped from outside finishes the file being written, touches no
// later file and leaves neither a partial output nor a temporary file.
TEST_F(StripToolTest, StoppedRunFinishesTheFileBeingWrittenAndNothingElse) {
  JpegOptions options;
  options.width = 640;
  options.height = 480;
  WriteFileBytes(dir_ / "source.jpg", MakeJpeg(options));
  // The bytes each stopped run must produce for every file it writes, made in-process from the
  // same source.
  RunEngine({dir_ / "source.jpg"}, dir_ / "expected", true);
  const std::string expected = ReadFileBytes(dir_ / "expected/source.jpg");
  constexpr int kFiles = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("f" + std::to_string(100 + i) + ".jpg");
    std::filesystem::copy_file(dir_ / "source.jpg", dir_ / names.back());
  }

  struct Stop {
    const char* how;
    int signal;  // 0: the reader of standard output goes away
    int exit;
    const char* message;
  } stops[] = {
      {"SIGINT", SIGINT, 130, "pelorin-strip: interrupted: "},
      {"SIGTERM", SIGTERM, 143, "pelorin-strip: interrupted: "},
      {"closed output", 0, 1, "pelorin-strip: standard output: Broken pipe"},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.how);
    // Named by the signal number, so the closed-output case writes to out-0, and each stop gets
    // its own folder.
    const std::string out = dir_ / (std::string("out-") + std::to_string(stop.signal));
    std::vector<std::string> args = {"--json", "-j", "2", "-o", out};
    args.insert(args.end(), names.begin(), names.end());
    ProcessOptions processOptions;
    processOptions.workingDirectory = dir_.Path();
    PipedProcess tool(kTool, args, processOptions);
    // Waiting for the first JSON line means at least one file is finished before the stop.
    ASSERT_TRUE(tool.ReadOutputLine(60s));
    if (stop.signal != 0)
      kill(tool.Pid(), stop.signal);
    else
      tool.CloseOutput();
    const ProcessResult result = tool.Finish(60s);
    EXPECT_EQ(result.exitCode, std::optional<int>(stop.exit));
    EXPECT_NE(result.err.find(stop.message), std::string::npos) << result.err;

    // Exactly the first files are there, each whole.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().filename());
    // f100 to f139 all have three digits, so sorting the names alphabetically also puts them in
    // their numeric order and in argument order.
    std::sort(written.begin(), written.end());
    ASSERT_GE(written.size(), 1u);
    // With 40 files, the check expects the stop to come before the run ends.
    EXPECT_LT(written.size(), size_t(kFiles));
    for (size_t i = 0; i < written.size(); ++i) {
      // The written files must be exactly the first ones in argument order, each equal to the
      // expected bytes.
      EXPECT_EQ(written[i], names[i]);
      EXPECT_TRUE(ReadFileBytes(out + "/" + written[i]) == expected) << written[i];
    }
    // Only a run stopped by a signal can be checked line for line, since the closed-output case
    // stopped reading standard output.
    if (stop.signal != 0) {
      EXPECT_EQ(Lines(result.out).size(), written.size());
    }
  }
}

// Where the user may not make a file, a save would write into the source
// itself, and a failed write would damage it: in place refuses such a source.
TEST_F(StripToolTest, InPlaceRefusesASourceInAFolderThatTakesNoNewFile) {
  Make("jpeg:locked/a.jpg");
  Make("jpeg:open/b.jpg");
  // The scratch folder opens to all users so that another user can reach the files in it.
  chmod(dir_.Path().c_str(), 0755);
  ProcessOptions options;
  // Permission bits do not stop root, so the run goes as kNobody; the locked folder stays root's
  // while its file, the open folder and its file are handed to kNobody.
  if (geteuid() == 0) {
    // Root writes anywhere: the run is another user's.
    for (const char* path : {"locked/a.jpg", "open", "open/b.jpg"})
      ASSERT_EQ(chown((dir_ / path).c_str(), kNobody, kNobody), 0);
    options.user = kNobody;
  } else {
    // A folder without write permission takes no new file, though the file inside stays writable.
    chmod((dir_ / "locked").c_str(), 0555);
  }
  const ProcessResult result = Run({"--in-place", "locked/a.jpg", "open/b.jpg"}, options);
  // Write permission comes back before any check, so the folder can be changed and removed again
  // whatever the checks find.
  chmod((dir_ / "locked").c_str(), 0755);
  EXPECT_EQ(result.exitCode, std::optional<int>(1));
  EXPECT_EQ(result.err,
            "pelorin-strip: 022 locked/a.jpg: cannot make a file in locked (Permission denied), so the source "
            "cannot be replaced atomically\n");
  // The refused source keeps its bytes exactly.
  EXPECT_EQ(ReadFileBytes(dir_ / "locked/a.jpg"), camera_);
  EXPECT_TRUE(IsFreshJpeg(dir_ / "open/b.jpg"));
}

TEST_F(StripToolTest, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  for (const char* name : {"jpeg:a.jpg", "jpeg:b.jpg", "jpeg:c.jpg"}) Make(name);
  ProcessOptions terminal;
  // Standard error goes to a terminal, and the progress line is drawn only there.
  terminal.errorOnTerminal = true;
  ProcessResult result = Run({"-o", "out", "a.jpg", "b.jpg", "c.jpg"}, terminal);
  EXPECT_EQ(result.exitCode, std::optional<int>(0));
  // The progress text is redrawn in place, each state starting with a carriage return.
  EXPECT_EQ(result.err.rfind("\r0/3 files", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\r3/3 files  "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" MP/s  done in 0:0"), std::string::npos) << result.err;

  // --overwrite is needed because out already holds the first run's files, and -q must then leave
  // standard error empty.
  result = Run({"-q", "--overwrite", "-o", "out", "a.jpg", "b.jpg", "c.jpg"}, terminal);
  EXPECT_EQ(result.exitCode, std::optional<int>(0));
  EXPECT_EQ(result.err, "");
}

TEST_F(StripToolTest, HelpAndTheVersionFromTheExecutablesOwnRecord) {
  ProcessResult result = Run({"--help"});
  EXPECT_EQ(result.exitCode, std::optional<int>(0));
  EXPECT_EQ(result.out.rfind("Usage: pelorin-strip [OPTIONS] PATH...\n", 0), 0u);
  EXPECT_EQ(result.err, "");

  result = Run({"-V"});
  EXPECT_EQ(result.exitCode, std::optional<int>(0));
  // The version must be printed exactly as the executable's record gives it.
  EXPECT_EQ(result.out, "pelorin-strip 1.1.2.20\n");

  const std::string bare = dir_ / "pelorin-strip";
  // A copy without the version record must make --version fail with exit status 1.
  CopyWithoutVersionRecord(kTool, bare);
  result = RunProgram(bare, {"--version"});
  EXPECT_EQ(result.exitCode, std::optional<int>(1));
  EXPECT_EQ(result.err.rfind("pelorin-strip: cannot read the version record of " + bare, 0), 0u) << result.err;
}

}  // namespace
