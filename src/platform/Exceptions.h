#pragma once
// The exceptions the image steps and the file helpers raise. The message is
// the program's own fixed text; the cause says in plain words why the
// operation failed (the system's errno text, libjpeg's message), so that a
// failed file can be diagnosed on standard error and by the command-line tool.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, std::string cause = {})
      : std::runtime_error(message), cause_(std::move(cause)) {}
  std::string Message() const { return what(); }
  // Why it failed, in words; empty when nothing more is known than the message.
  const std::string& Cause() const { return cause_; }

 private:
  std::string cause_;
};

// The system's text for an errno value; empty for 0.
inline std::string ErrnoText(int error) { return error != 0 ? std::strerror(error) : std::string(); }

// A file could not be opened for reading.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& path, int error = errno)
      : EFOpenError(path, ErrnoText(error)) {}
  EFOpenError(const std::string& path, std::string cause)
      : Exception("ファイル " + path + " は開けません", std::move(cause)) {}
};

// A file could not be created or replaced.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& path, int error = errno)
      : EFCreateError(path, ErrnoText(error)) {}
  EFCreateError(const std::string& path, std::string cause)
      : Exception("ファイル " + path + " を作成できません", std::move(cause)) {}
};

class EReadError : public Exception {
 public:
  explicit EReadError(int error = errno) : Exception("ストリームからの読み込みエラー", ErrnoText(error)) {}
};

class EWriteError : public Exception {
 public:
  explicit EWriteError(int error = errno) : Exception("ストリームへの書き込みエラー", ErrnoText(error)) {}
};

class EOutOfMemory : public Exception {
 public:
  explicit EOutOfMemory(std::string cause = "not enough memory")
      : Exception("メモリが不足しています", std::move(cause)) {}
};

// A fatal error of the JPEG codec; the number is libjpeg's message code, the
// cause its message text.
class EJPEG : public Exception {
 public:
  explicit EJPEG(int code, std::string cause = {})
      : Exception("JPEG エラー #" + std::to_string(code), std::move(cause)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The cause of any exception the image steps may raise: the cause of one of
// the classes above, else its what().
inline std::string CauseOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e); own != nullptr && !own->Cause().empty())
    return own->Cause();
  return e.what();
}
