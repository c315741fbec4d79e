// Reader of delimited text, one record at a time. Fields are separated by
// any byte of a separator set; double quotes protect separators and never
// reach a field's text; every field is trimmed. A record whose double quotes
// do not pair up continues on the next line, joined through one blank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"

namespace tunecairn {

class TCSV {
 public:
  static constexpr size_t kBufferSize = 65536;

  // Opens `path` and makes its first record current. A separator of 0 selects
  // TAB, "," and ";"; any other byte is then the only separator. With
  // `keep_quoted_blanks`, trimming stops at bytes that stood between double
  // quotes, so a quoted " name " keeps its blanks. Throws EInOutError when the
  // file cannot be opened.
  TCSV(const std::string& path, char separator, bool keep_quoted_blanks = false);
  ~TCSV() = default;
  TCSV(const TCSV&) = delete;
  TCSV& operator=(const TCSV&) = delete;

  // Makes the next record current, or sets Eof (leaving the last record's
  // fields in place) when there is none. Throws EInOutError on a read error.
  void ReadNext();

  // Field `index` of the current record, valid until the next ReadNext;
  // "" outside 0..FieldCount-1.
  const std::string& FieldRef(int32_t index) const noexcept;
  int32_t FieldCount() const noexcept { return static_cast<int32_t>(Fields.size()); }
  bool Eof() const noexcept { return eof_; }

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
  bool eof_ = false;
  bool keep_quoted_blanks_ = false;
  bool separators_[256] = {};
};

}  // namespace tunecairn
