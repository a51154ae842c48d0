#pragma once
// The parts of the conversion run that need no window: progress arithmetic,
// output paths and the texts of its reports.

#include <cstdint>
#include <string>

inline constexpr int kTicksPerFile = 6;
// 100 in 8.24 fixed point.
inline constexpr std::uint32_t kProgressFullScale = 0x64000000;

// The progress added per tick for a run over itemCount files: full scale
// divided by the number of ticks, truncated, so the bar ends just below 100.
std::uint32_t ProgressStepFor(int itemCount);

// The text after the last "/" (the whole text without one).
std::string FileNameOf(const std::string& path);

// folder + "/" + the file name of source: one "/" even when folder ends in one.
std::string OutputPathOf(const std::string& folder, const std::string& source);

// The report of a failed stage: the head (a path) on the first line, then
// the fixed lines.
struct StageReport {
  const char* tail;
  const char* caption;
};
inline constexpr StageReport kLoadFailed{
    "\n上記ファイルを開けませんでした。\n次のファイルから実行を再開します。",
    "エラーコード：018　　LoadFromFile 例外"};
inline constexpr StageReport kFolderFailed{
    "\n上記パスを作成できませんでした。\n次のファイルから実行を再開します。",
    "エラーコード：019　　ForceDirectories 失敗"};
inline constexpr StageReport kDecodeFailed{
    "\n上記ファイルのコンバートに失敗しました。\n次のファイルから実行を再開します。",
    "エラーコード：020　　TBitmap への Assign 例外"};
inline constexpr StageReport kTakeFailed{
    "\n上記ファイルのコンバートに失敗しました。\n次のファイルから実行を再開します。",
    "エラーコード：021　　TJPEGImage への Assign 例外"};
inline constexpr StageReport kSaveFailed{
    "\n上記ファイルの保存に失敗しました。\n次のファイルから実行を再開します。",
    "エラーコード：022　　SaveToFile 例外"};
