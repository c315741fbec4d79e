// Reader of delimited text, one record at a time. Fields are separated by
// any byte of a separator set; double quotes protect separators and never
// reach a field's text; every field is trimmed. A record whose double quotes
// do not pair up continues on the next line, joined through one blank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"

namespace tunecairn {

class TCSV;
using TCSVProgress = std::function<void(TCSV& reader, int percent)>;

class TCSV {
 public:
  static constexpr size_t kBufferSize = 65536;

  // Opens `path` and makes its first record current. A separator of 0 selects
  // TAB, "," and ";"; any other byte is then the only separator. With
  // `keep_quoted_blanks`, trimming stops at bytes that stood between double
  // quotes, so a quoted " name " keeps its blanks. Throws EInOutError when the
  // file cannot be opened.
  TCSV(const std::string& path, char separator, bool keep_quoted_blanks = false);
  virtual ~TCSV() = default;
  TCSV(const TCSV&) = delete;
  TCSV& operator=(const TCSV&) = delete;

  // Makes the next record current, or sets Eof (leaving the last record's
  // fields in place) when there is none. Throws EInOutError on a read error.
  void ReadNext();

  // Field `index` of the current record; "" outside 0..FieldCount-1.
  std::string Field(int32_t index) const;
  // The same without a copy; valid until the next ReadNext.
  const std::string& FieldRef(int32_t index) const noexcept;
  int32_t FieldCount() const noexcept { return static_cast<int32_t>(Fields.size()); }
  bool Eof() const noexcept { return eof_; }

  int32_t TotalSize() const noexcept { return total_size_; }
  int32_t BytesRead() const noexcept { return bytes_read_; }
  char LastSeparator() const noexcept { return last_separator_; }
  const std::string& UpperFileName() const noexcept { return upper_file_name_; }

  TCSVProgress OnProgress;
  bool Utf8 = false;

 private:
  bool ReadLine(std::string& line);  // false when no data is left
  bool FillBuffer();
  // `quoted_from`..`quoted_to`: the bytes of `text` that stood between
  // double quotes (from > to when none did).
  void AddField(std::string& text, size_t quoted_from, size_t quoted_to);

  std::unique_ptr<char[]> buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_len_ = 0;
  os::InputFile data_file_;
  std::vector<std::string> Fields;
  int32_t total_size_;
  int32_t bytes_read_ = 0;
  bool eof_ = false;
  std::string upper_file_name_;
  char last_separator_ = ',';
  bool keep_quoted_blanks_ = false;
  bool separators_[256] = {};
};

// How many bytes of `text` equal `c`.
size_t CountChar(char c, const std::string& text) noexcept;

}  // namespace tunecairn
