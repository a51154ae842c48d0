#pragma once
// The exception classes of the class library the program was designed on.
// Every failure that the design reports by raising is one of these.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
};

// A file could not be opened for reading.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& path)
      : Exception("ファイル " + path + " は開けません") {}
};

// A file could not be created or replaced.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& path)
      : Exception("ファイル " + path + " を作成できません") {}
};

class EReadError : public Exception {
 public:
  EReadError() : Exception("ストリームからの読み込みエラー") {}
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception("ストリームへの書き込みエラー") {}
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("メモリが不足しています") {}
};

// A fatal error of the JPEG codec; the number is libjpeg's message code.
class EJPEG : public Exception {
 public:
  explicit EJPEG(int code) : Exception("JPEG エラー #" + std::to_string(code)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};
