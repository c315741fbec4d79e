#include "database/csv.h"

#include <cmath>
#include <cstring>

#include "common/text.h"

namespace tunecairn {

size_t CountChar(char c, const std::string& text) noexcept {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

namespace {

std::string NamePart(const std::string& path) {
  const size_t cut = path.find_last_of(std::string("/\\:") + os::kPathDelim);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Converts UTF-8 to Latin-1 where the byte fits; other characters become "?".
std::string Utf8ToAnsi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > s.size()) len = s.size() - i;
    uint32_t cp =
        len == 2 ? ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) : 0x100;
    out += cp < 0x100 ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

// Length of the record written as one comma-separated text.
size_t CommaTextLength(const std::vector<std::string>& fields) {
  if (fields.size() == 1 && fields[0].empty()) return 2;
  size_t n = fields.empty() ? 0 : fields.size() - 1;
  for (const std::string& f : fields) {
    bool quote = false;
    size_t quotes = 0;
    for (char c : f) {
      if (IsBlankByte(c) || c == ',' || c == '"') quote = true;
      quotes += c == '"';
    }
    n += f.size() + (quote ? 2 + quotes : 0);
  }
  return n;
}

}  // namespace

TCSV::TCSV(const std::string& path, char separator, bool keep_quoted_blanks)
    : buffer_(new char[kBufferSize]),
      data_file_(path, /*open_error=*/false),
      total_size_(os::FileSizeOf(path)),
      keep_quoted_blanks_(keep_quoted_blanks) {
  upper_file_name_ = NamePart(path);
  for (char& c : upper_file_name_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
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
      last_separator_ = c;
      AddField(field, quoted_from, quoted_to);
      field.clear();
      quoted_from = 1;
      quoted_to = 0;
    }
    i = run + 1;
  }
  if (!Fields.empty() || !field.empty()) AddField(field, quoted_from, quoted_to);

  const int64_t sum = static_cast<int64_t>(bytes_read_) +
                      static_cast<int64_t>(CommaTextLength(Fields)) + FieldCount();
  bytes_read_ = static_cast<int32_t>(static_cast<uint32_t>(sum));
  if (OnProgress) {
    const double pct = total_size_ > 0 ? bytes_read_ * 100.0 / total_size_ : 100.0;
    OnProgress(*this, static_cast<int>(std::nearbyint(pct)));
  }
}

void TCSV::AddField(std::string& text, size_t quoted_from, size_t quoted_to) {
  if (Utf8) text = Utf8ToAnsi(text);
  if (!keep_quoted_blanks_ || Utf8 || quoted_from > quoted_to) {
    Fields.push_back(Trim(text));
    return;
  }
  size_t begin = 0, end = text.size();
  while (begin < quoted_from && IsBlankByte(text[begin])) ++begin;
  while (end > quoted_to && IsBlankByte(text[end - 1])) --end;
  Fields.push_back(text.substr(begin, end - begin));
}

std::string TCSV::Field(int32_t index) const { return FieldRef(index); }

const std::string& TCSV::FieldRef(int32_t index) const noexcept {
  static const std::string empty;
  if (index < 0 || index >= FieldCount()) return empty;
  return Fields[static_cast<size_t>(index)];
}

}  // namespace tunecairn
