#include "records/csv.h"

#include <cstring>

#include "common/text.h"

namespace tunecairn {

namespace {

// How many bytes of `text` equal `c`.
size_t CountChar(char c, const std::string& text) noexcept {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

}  // namespace

TCSV::TCSV(const std::string& path, char separator, bool keep_quoted_blanks)
    : buffer_(new char[kBufferSize]),
      data_file_(path, /*open_error=*/false),
      keep_quoted_blanks_(keep_quoted_blanks) {
  if (separator == 0) {
    for (char c : {'\t', ',', ';'}) separators_[static_cast<unsigned char>(c)] = true;
  } else {
    separators_[static_cast<unsigned char>(separator)] = true;
  }
  ReadNext();
}

bool TCSV::FillBuffer() {
  buffer_pos_ = 0;
  buffer_len_ = data_file_.Read(buffer_.get(), kBufferSize);
  return buffer_len_ > 0;
}

bool TCSV::ReadLine(std::string& line) {
  line.clear();
  if (buffer_pos_ == buffer_len_ && !FillBuffer()) return false;
  for (;;) {
    const char* start = buffer_.get() + buffer_pos_;
    const size_t avail = buffer_len_ - buffer_pos_;
    const void* lf = std::memchr(start, '\n', avail);
    const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : avail;
    // A carriage return is never part of a line's text: before the line
    // feed it belongs to the line end, anywhere else it is dropped.
    size_t from = 0;
    while (from < take) {
      const void* cr = std::memchr(start + from, '\r', take - from);
      const size_t to = cr ? static_cast<size_t>(static_cast<const char*>(cr) - start) : take;
      line.append(start + from, to - from);
      from = to + 1;
    }
    buffer_pos_ += take;
    if (lf) {
      ++buffer_pos_;
      return true;
    }
    if (!FillBuffer()) return true;  // last line without a line end
  }
}

void TCSV::ReadNext() {
  std::string text;
  if (!ReadLine(text)) {
    eof_ = true;
    return;
  }
  Fields.clear();
  std::string more;
  // A record whose quotes are still unpaired at the end of the file ends
  // there. The parity is kept per line so that long joins stay linear.
  size_t quotes = CountChar('"', text);
  while (quotes % 2 != 0 && ReadLine(more)) {
    text += ' ';
    text += more;
    quotes += CountChar('"', more);
  }
  bool quoted = false;
  std::string field;
  size_t quoted_from = 1, quoted_to = 0;  // none yet
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // Bytes that are neither quotes nor separators go over in one piece.
    size_t run = i;
    while (run < n && text[run] != '"' &&
           (quoted || !separators_[static_cast<unsigned char>(text[run])]))
      ++run;
    if (quoted && run > i) {
      if (quoted_from > quoted_to) quoted_from = field.size();
      quoted_to = field.size() + (run - i);
    }
    field.append(text, i, run - i);
    if (run == n) break;
    const char c = text[run];
    if (c == '"') {
      quoted = !quoted;
    } else {
      AddField(field, quoted_from, quoted_to);
      field.clear();
      quoted_from = 1;
      quoted_to = 0;
    }
    i = run + 1;
  }
  if (!Fields.empty() || !field.empty()) AddField(field, quoted_from, quoted_to);
}

void TCSV::AddField(std::string& text, size_t quoted_from, size_t quoted_to) {
  if (!keep_quoted_blanks_ || quoted_from > quoted_to) {
    Fields.push_back(Trim(text));
    return;
  }
  size_t begin = 0, end = text.size();
  while (begin < quoted_from && IsBlankByte(text[begin])) ++begin;
  while (end > quoted_to && IsBlankByte(text[end - 1])) --end;
  Fields.push_back(text.substr(begin, end - begin));
}

const std::string& TCSV::FieldRef(int32_t index) const noexcept {
  static const std::string empty;
  if (index < 0 || index >= FieldCount()) return empty;
  return Fields[static_cast<size_t>(index)];
}

}  // namespace tunecairn
