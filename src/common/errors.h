// Error types. Every failure of the system is one of these exceptions; the
// front ends catch them in one place and show what() to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace tunecairn {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file operation failed. Carries the path and the operating system's code;
// the message names both the path and the system's reason.
class EInOutError : public Error {
 public:
  EInOutError(std::string path, int code, const std::string& message)
      : Error(message), path_(std::move(path)), code_(code) {}
  const std::string& Path() const noexcept { return path_; }
  int Code() const noexcept { return code_; }

 private:
  std::string path_;
  int code_;
};

// A tune file could not be opened for reading.
class EFOpenError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

// What should be a tune file is something else (a pipe, a socket, a
// device): reading it could block for ever, so it is left out instead.
class ENotAFile : public EFOpenError {
 public:
  using EFOpenError::EFOpenError;
};

// A wait was ended by a Stop: nothing was changed.
class EStopped : public Error {
 public:
  EStopped() : Error("stopped") {}
};

// A stored date or time is not a valid one.
class EConvertError : public Error {
 public:
  using Error::Error;
};

// A list was accessed outside 0..Count-1.
class EListError : public Error {
 public:
  using Error::Error;
};

}  // namespace tunecairn
