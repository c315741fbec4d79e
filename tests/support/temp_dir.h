// A fresh temporary folder per test, with helpers to lay out small trees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tunecairn::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path of `relative` ("/" separated) below the folder, in the system's form.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// The system's form of a "/"-separated relative path.
std::string NativePath(const std::string& path);
void MakeDirs(const std::string& path);
// Creates the file (and its folders) with exactly these bytes.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Sets the last-write time to `unix_seconds` (UTC).
void SetMTime(const std::string& path, int64_t unix_seconds);
// The last-write time (UTC seconds) of a file or folder; -1 when missing.
int64_t MTime(const std::string& path);
// Names of the entries of a folder, sorted.
std::string ListFolder(const std::string& path);
void RemoveTree(const std::string& path);

// Sets (or, with nullptr, removes) an environment variable; gives back the
// value it had (nullopt when unset) for a later call to put back.
std::optional<std::string> SetEnv(const char* name, const char* value);

}  // namespace tunecairn::testing
