#include "database/database_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "catalogue/band_fields.h"
#include "catalogue/location_index.h"
#include "catalogue/tunecairn_song.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/tunecairn_utils.h"
#include "platform/os.h"

namespace tunecairn {

namespace {

// A text that trimming leaves as it is.
bool Untrimmed(std::string_view s) noexcept {
  return s.empty() || (!IsBlankByte(s.front()) && !IsBlankByte(s.back()));
}

// The quoted text at `at` (which must be a double quote); `at` moves past
// the closing one.
bool Quoted(std::string_view line, size_t& at, std::string_view& out) noexcept {
  if (at >= line.size() || line[at] != '"') return false;
  const size_t close = line.find('"', at + 1);
  if (close == std::string_view::npos) return false;
  out = line.substr(at + 1, close - at - 1);
  at = close + 1;
  return true;
}

// A number as IntToStr writes the value it reads as (with `fallback`).
bool Canonical(std::string_view digits, int32_t fallback, int32_t& value) {
  value = StrToIntDef(digits, fallback);
  return !digits.empty() && IntToStr(value) == digits;
}

}  // namespace

bool ParseDatabaseLine(std::string_view line, char time_separator, DatabaseLines::Line& out) {
  std::string head;
  return ParseDatabaseLine(line, time_separator, out, head);
}

bool ParseDatabaseLine(std::string_view line, char time_separator, DatabaseLines::Line& out,
                       std::string& head) {
  // Bytes the reader drops or joins lines at never stand in a line written.
  if (line.find('\r') != std::string_view::npos) return false;
  size_t at = 0;
  if (!Quoted(line, at, out.path) || line.substr(at, 1) != ";") return false;
  ++at;
  if (!Quoted(line, at, out.name) || line.substr(at, 1) != ";") return false;
  ++at;
  if (line.size() < at + 20 || line[at + 19] != ';') return false;
  try {
    out.time = ParseDateTimeText(line.substr(at, 19));
  } catch (const EConvertError&) {
    return false;
  }
  const size_t size_at = at + 20;
  size_t end = line.find(';', size_at);
  if (end == std::string_view::npos) end = line.size();
  if (!Canonical(line.substr(size_at, end - size_at), 0, out.size)) return false;
  // The head as it would be written again: time text and size included.
  head.clear();
  TSong::AppendDatabaseHead(head, out.path, out.name, out.time, out.size, time_separator);
  if (head != line.substr(0, end)) return false;
  out.tracks = std::string_view();
  out.credits = std::string_view();
  if (end == line.size()) return true;
  // The tracks: "Id;"Name"" pairs, each name as SetName leaves it.
  at = end + 1;
  const size_t tracks_at = at;
  out.tracks = line.substr(at);
  for (;;) {
    const size_t semi = line.find(';', at);
    int32_t id = 0;
    if (semi == std::string_view::npos || !Canonical(line.substr(at, semi - at), 1, id))
      return false;
    at = semi + 1;
    std::string_view title;
    // A backslash of its own (not a second byte of a two-byte character).
    if (!Quoted(line, at, title) || !Untrimmed(title) ||
        os::FindLastChar(title, '\\') != std::string_view::npos)
      return false;
    if (at == line.size()) return true;
    if (line[at] != ';') return false;
    ++at;
    // Where a number would begin, a quote begins the credits, last.
    if (at < line.size() && line[at] == '"') {
      const size_t credits_at = at;
      std::string_view credits, composer, transcriber;
      if (!Quoted(line, at, credits) || at != line.size() ||
          !SplitCredits(credits, composer, transcriber))
        return false;
      out.tracks = line.substr(tracks_at, credits_at - 1 - tracks_at);
      out.credits = credits;
      return true;
    }
  }
}

bool DatabaseLines::Load(const std::string& path, char time_separator) {
  return Read(path, time_separator) && (!exists_ || Parse(time_separator, false));
}

void DatabaseLines::LoadForRun(const std::string& path, char time_separator) {
  if (Read(path, time_separator) && exists_) Parse(time_separator, true);
}

bool DatabaseLines::Read(const std::string& path, char time_separator) {
  Reset();
  // A time separator the reader splits fields at would be read differently.
  if (time_separator == ';' || time_separator == ',' || time_separator == '"' ||
      IsBlankByte(time_separator))
    return false;
  if (!os::FileExists(path)) return as_written_ = true;
  os::InputFile file(path, false);
  exists_ = true;
  // Read straight into one buffer of the file's size (no zero-filling, no
  // second copy); a file that grows meanwhile still reads whole.
  const int32_t expected = os::FileSizeOf(path);
  size_t room = expected > 0 ? static_cast<size_t>(expected) + 1 : size_t{1} << 16;
  bytes_ = LargeBytes(room);
  for (;;) {
    if (used_ == room) {
      LargeBytes more(room * 2);
      std::memcpy(more.get(), bytes_.get(), used_);
      bytes_ = std::move(more);
      room *= 2;
    }
    const size_t n = file.Read(bytes_.get() + used_, room - used_);
    if (n == 0) break;
    used_ += n;
  }
  return true;
}

void DatabaseLines::FromTable(const SongTable& table, char time_separator, size_t room,
                              const DatabaseLines* old,
                              const std::function<int32_t(int32_t)>& old_line) {
  Reset();
  const int32_t n = table.Count();
  size_t capacity = std::max<size_t>(room, 1 << 16);
  bytes_ = LargeBytes(capacity);
  records_.reserve(static_cast<size_t>(n));
  negative_.reserve(static_cast<size_t>(n));
  exists_ = true;
  as_written_ = true;
  unique_ = true;
  std::string text;  // a row formatted
  // Room for `more` bytes after those used.
  const auto make_room = [&](size_t more) {
    if (used_ + more <= capacity) return;
    LargeBytes bigger(std::max(capacity * 2, used_ + more));
    std::memcpy(bigger.get(), bytes_.get(), used_);
    capacity = bigger.size();
    bytes_ = std::move(bigger);
  };
  // Each row is written and taken as a line at once, while its bytes are
  // at hand; places are kept as offsets, so the buffer may grow meanwhile.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = old && old_line ? old_line(i) : -1;
    const Line was = k >= 0 ? (*old)[k] : Line();
    const std::string_view tracks = table.KeptTracks(i);
    const std::string_view credits = table.Credits(i);
    const size_t start = used_;
    size_t head;  // where the head ends, from the row's start
    if (k >= 0 && !tracks.empty() && tracks.data() == was.tracks.data() &&
        tracks.size() == was.tracks.size() && was.time == table.Time(i) &&
        was.size == table.Size(i)) {
      // The line as it stands (its head was checked, or made, as it is
      // written): copied, not formatted again; its credits are the row's.
      const char* const begin = was.path.data() - 1;
      const auto line = static_cast<size_t>(tracks.data() + tracks.size() - begin);
      make_room(line + credits.size() + 5);
      std::memcpy(bytes_.get() + used_, begin, line);
      used_ += line;
      head = static_cast<size_t>(tracks.data() - 1 - begin);
      if (!credits.empty()) {
        text.clear();
        AppendDatabaseCredits(text, credits);
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += text.size();
      }
    } else {
      text.clear();
      head = AppendDatabaseRow(text, table, i, time_separator);
      make_room(text.size() + 2);
      std::memcpy(bytes_.get() + used_, text.data(), text.size());
      used_ += text.size();
    }
    const size_t end = used_;
    std::memcpy(bytes_.get() + used_, "\r\n", 2);
    used_ += 2;
    if (i > 0 && table.Name(i) == table.Name(i - 1) && table.Path(i) == table.Path(i - 1))
      unique_ = false;
    const std::string_view row(bytes_.get() + start, end - start);
    Line line;
    Record record;
    if (tracks.empty()) {
      // Tracks read from the file: taken as a load would take them (or
      // not, so that the next run reads the file again).
      if (!ParseDatabaseLine(row, time_separator, line) || !RecordOf(line, record)) {
        as_written_ = false;
        continue;
      }
    } else {
      // A row whose tracks part comes from a line loaded already (and its
      // credits, which follow it as the quoted field, from a line or a
      // file read).
      line.path = row.substr(1, table.Path(i).size());
      line.name = row.substr(1 + line.path.size() + 3, table.Name(i).size());
      line.time = table.Time(i);
      line.size = table.Size(i);
      line.tracks = row.substr(head + 1, tracks.size());
      const size_t tracks_end = head + 1 + tracks.size();
      if (tracks_end < row.size())
        line.credits = row.substr(tracks_end + 2, row.size() - tracks_end - 3);
      if (!RecordOf(line, record)) {
        as_written_ = false;
        continue;
      }
    }
    Add(record, line);
  }
}

void DatabaseLines::Add(const Record& record, const Line& line) {
  if (!line.credits.empty() || !credits_.empty()) {
    credits_.resize(records_.size(), 0);  // the lines before had none
    credits_.push_back(static_cast<uint16_t>(line.credits.size()));
  }
  records_.push_back(record);
  negative_.push_back(TracksBeginNegative(line.tracks) ? 1 : 0);
}

void DatabaseLines::Reset() noexcept {
  bytes_.Reset();
  used_ = 0;
  records_.clear();
  negative_.clear();
  LargeVector<uint16_t>().swap(credits_);
  index_.clear();
  repeated_ = false;
  unique_ = false;
  indexed_ = false;
  exists_ = false;
  as_written_ = false;
}

namespace {

// Both with memchr, which goes through a line many bytes at a time (a
// search for either of two bytes goes one byte at a time).
size_t CountLineFeeds(std::string_view all) {
  size_t n = 0;
  const char* const end = all.data() + all.size();
  for (const char* p = all.data(); p < end; ++n) {
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!hit) break;
    p = static_cast<const char*>(hit) + 1;
  }
  return n;
}

// Where the line that starts at `at` ends: its first CR or LF, or the end.
size_t LineEnd(std::string_view all, size_t at) {
  const char* const from = all.data() + at;
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', all.size() - at));
  const char* const upto = lf ? lf : all.data() + all.size();
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(upto - from)));
  return static_cast<size_t>((cr ? cr : upto) - all.data());
}

}  // namespace

bool DatabaseLines::Parse(char time_separator, bool skip) {
  const std::string_view all(bytes_.get(), used_);
  // One record per line, made room for at once: growing by doubling would
  // touch half as much memory again.
  records_.reserve(CountLineFeeds(all));
  negative_.reserve(records_.capacity());
  as_written_ = true;
  size_t at = 0;
  // One buffer for every line: a database has a line per tune file. (Not a
  // thread_local one: glibc ends the process when it has no memory to
  // register such a buffer's destructor.)
  std::string head;
  while (at < all.size()) {
    // A line ends at CR LF, the program's line end; a lone CR or LF (an
    // editor's or a sync tool's) ends one too, so that one damaged line end
    // does not join every line after it.
    const size_t end = LineEnd(all, at);
    const bool crlf = end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n';
    const size_t next = crlf ? end + 2 : std::min(end + 1, all.size());
    Line line;
    Record record;
    // The file's unfinished last line (a copy cut short) is no line.
    if (!crlf || !ParseDatabaseLine(all.substr(at, end - at), time_separator, line, head) ||
        !RecordOf(line, record)) {
      if (!skip) return Drop();
      as_written_ = false;
    } else {
      Add(record, line);
    }
    at = next;
  }
  return true;
}

std::pair<std::string_view, std::string_view> DatabaseLines::LocationAt(size_t i) const noexcept {
  const Record& r = records_[i];
  const char* const b = bytes_.get();
  return {std::string_view(b + r.path_at, r.path_length),
          std::string_view(b + r.name_at, r.name_length)};
}

void DatabaseLines::BuildIndex() const {
  repeated_ =
      BuildLocationIndex(index_, records_.size(), [this](size_t i) { return LocationAt(i); });
  indexed_ = true;
}

void DatabaseLines::ReleaseIndex() noexcept {
  LargeVector<int32_t>().swap(index_);
  indexed_ = false;
}

bool DatabaseLines::Drop() noexcept {
  records_.clear();
  negative_.clear();
  credits_.clear();
  index_.clear();
  indexed_ = false;
  as_written_ = false;
  bytes_.Reset();
  used_ = 0;
  return false;
}

DatabaseLines::Line DatabaseLines::LineOf(size_t i) const noexcept {
  const Record& r = records_[i];
  const char* const b = bytes_.get();
  Line line;
  line.path = std::string_view(b + r.path_at, r.path_length);
  line.name = std::string_view(b + r.name_at, r.name_length);
  line.time = r.time;
  line.size = r.size;
  if (r.tracks_length) line.tracks = std::string_view(b + r.tracks_at, r.tracks_length);
  // Credits stand only after tracks, past their ";" and opening quote.
  if (!credits_.empty() && credits_[i])
    line.credits = std::string_view(b + r.tracks_at + r.tracks_length + 2, credits_[i]);
  return line;
}

bool DatabaseLines::RecordOf(const Line& line, Record& r) const noexcept {
  const auto at = [this](std::string_view part) {
    return static_cast<uint64_t>(part.data() - bytes_.get());
  };
  constexpr uint64_t kMostAt = UINT32_MAX;
  constexpr size_t kMostLength = UINT16_MAX;
  if (line.path.size() > kMostLength || line.name.size() > kMostLength || at(line.path) > kMostAt ||
      at(line.name) > kMostAt || line.credits.size() > kMostLength ||
      (!line.credits.empty() && line.tracks.empty()) ||
      (!line.tracks.empty() && (at(line.tracks) > kMostAt || line.tracks.size() > kMostAt)))
    return false;
  r.path_at = static_cast<uint32_t>(at(line.path));
  r.name_at = static_cast<uint32_t>(at(line.name));
  r.path_length = static_cast<uint16_t>(line.path.size());
  r.name_length = static_cast<uint16_t>(line.name.size());
  r.tracks_at = line.tracks.empty() ? 0 : static_cast<uint32_t>(at(line.tracks));
  r.tracks_length = static_cast<uint32_t>(line.tracks.size());
  r.time = line.time;
  r.size = line.size;
  return true;
}

int32_t DatabaseLines::IndexOfLocation(const TSong& song, int32_t likely) const {
  return IndexOfLocation(song.FilePath.str(), song.FileName, likely);
}

int32_t DatabaseLines::IndexOfLocation(std::string_view path, std::string_view name,
                                       int32_t likely) const {
  if (records_.empty()) return -1;
  if (!indexed_ && unique_ && likely >= 0 && likely < Count() &&
      LocationAt(static_cast<size_t>(likely)) == std::make_pair(path, name))
    return likely;
  if (!indexed_) BuildIndex();
  // Where no location repeats, the line found is the first one.
  if (!repeated_ && likely >= 0 && likely < Count() &&
      LocationAt(static_cast<size_t>(likely)) == std::make_pair(path, name))
    return likely;
  return FindLocation(index_, path, name, [this](size_t i) { return LocationAt(i); });
}

}  // namespace tunecairn
