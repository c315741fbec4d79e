#include "catalogue/tunecairn_song.h"

#include "common/errors.h"
#include "common/text.h"
#include "common/tunecairn_utils.h"
#include "platform/os.h"
#include "records/csv.h"

namespace tunecairn {

std::string TSong::RelativeFolder(const std::string& root, const std::string& folder) {
  std::string rel = folder;
  const size_t at = rel.find(root);
  if (at != std::string::npos) rel.erase(at, root.size());
  os::ReplaceChar(rel, os::kPathDelim, '/');
  rel += '/';
  return rel;
}

std::unique_ptr<TSong> TSong::CreateFromRecord(const TCSV& reader) {
  auto song = std::make_unique<TSong>();
  song->FilePath = reader.FieldRef(0);
  song->FileName = reader.FieldRef(1);
  song->FileTime = ParseDateTimeText(reader.FieldRef(2));
  song->FileSize = StrToIntDef(reader.FieldRef(3), 0);
  const int32_t count = reader.FieldCount();
  for (int32_t i = 4; i < count - 1; i += 2)
    song->Tracks.Add(StrToIntDef(reader.FieldRef(i), 1)).SetName(reader.FieldRef(i + 1));
  return song;
}

namespace {

// Finds the number and title lines of a tune file while its bytes stream
// past. Only lines that begin (after blanks) with "X:" or "T:" are kept, and
// only up to their first "%", so a huge non-tune file costs no memory.
class HeaderScanner {
 public:
  explicit HeaderScanner(const TuneHeaderSink& sink) : sink_(sink) {}

  // Feeds a block; false once a zero byte has ended the text.
  bool Feed(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\0') {
        EndLine();
        return false;
      }
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;  // CR LF is one line end
      }
      if (c == '\r' || c == '\n') {
        EndLine();
        after_cr_ = c == '\r';
        continue;
      }
      switch (state_) {
        case State::kLead:
          if (!IsBlankByte(c)) {
            if (c == 'X' || c == 'T') {
              kind_ = c;
              state_ = State::kColon;
            } else {
              state_ = State::kSkip;
            }
          }
          break;
        case State::kColon:
          state_ = c == ':' ? State::kKeep : State::kSkip;
          break;
        case State::kKeep:
          if (c == '%')
            state_ = State::kDone;
          else if (rest_.size() < kHeaderTextLimit)
            rest_ += c;
          else
            truncated_ = true;
          break;
        case State::kDone:
          if (comment_.size() < kCommentKept) comment_ += c;
          break;
        case State::kSkip:
          break;
      }
      in_line_ = true;
    }
    return true;
  }

  void Finish() { EndLine(); }

 private:
  enum class State { kLead, kColon, kKeep, kSkip, kDone };

  void EndLine() {
    if (in_line_ && (state_ == State::kKeep || state_ == State::kDone)) {
      HeaderLineExtra extra;
      extra.comment = comment_;
      extra.truncated = truncated_;
      sink_(kind_, rest_, extra);
    }
    state_ = State::kLead;
    rest_.clear();
    comment_.clear();
    truncated_ = false;
    in_line_ = false;
  }

  static constexpr size_t kCommentKept = 256;

  const TuneHeaderSink& sink_;
  State state_ = State::kLead;
  char kind_ = 0;
  bool after_cr_ = false;
  bool in_line_ = false;
  bool truncated_ = false;
  std::string rest_;
  std::string comment_;
};

}  // namespace

void ForEachTuneHeader(const std::string& path, const TuneHeaderSink& sink) {
  os::InputFile file(path, /*open_error=*/true);
  HeaderScanner scanner(sink);
  // Trivially destructible: under mingw-w64 the destructor of a thread_local
  // corrupts the heap as a reading thread ends (the check's threads crashed
  // in most runs of a large library under Wine).
  alignas(64) static thread_local char buffer[1 << 16];
  for (;;) {
    const size_t n = file.Read(buffer, sizeof buffer);
    if (n == 0) {
      scanner.Finish();
      return;
    }
    if (!scanner.Feed(buffer, n)) return;
  }
}

std::string TSong::FullPath(const std::string& music_dir) const {
  std::string rel = FilePath + FileName;
  for (char& c : rel)
    if (c == '/') c = os::kPathDelim;
  return music_dir + rel;
}

void TuneHeaderRule::Line(char kind, std::string_view rest) {
  if (kind == 'X') {
    any_ = true;
    begin_(StrToIntDef(TrimView(rest), 1), &rest);
    return;
  }
  if (!any_) {
    any_ = true;
    begin_(1, nullptr);
  }
  title_(rest);
}

void TSong::ReadTuneHeaders(const std::string& music_dir) {
  // Read into a fresh list so that a read error leaves the tracks as they were.
  TTrackList read;
  TuneHeaderRule rule([&read](int32_t id, const std::string_view*) { read.Add(id); },
                      [&read](std::string_view title) { read[read.Count() - 1].SetName(title); });
  ForEachTuneHeader(
      FullPath(music_dir),
      [&rule](char kind, std::string_view rest, const HeaderLineExtra&) { rule.Line(kind, rest); });
  if (read.Count() == 0) read.Add(1);
  Tracks.Swap(read);
}

std::string TSong::DatabaseLine() const {
  std::string s;
  AppendDatabaseLine(s, os::TimeSeparator());
  return s;
}

void TSong::AppendDatabaseHead(std::string& out, std::string_view path, std::string_view name,
                               TDateTime time, int32_t size, char time_separator) {
  out += '"';
  out += path;
  out += "\";\"";
  out += name;
  out += "\";";
  AppendDateTimeText(out, time, time_separator);
  out += ';';
  out += IntToStr(size);
}

void TSong::AppendDatabaseLine(std::string& out, char time_separator) const {
  AppendDatabaseHead(out, FilePath.str(), FileName, FileTime, FileSize, time_separator);
  if (TrackCount() > 0) {
    out += ';';
    Tracks.AppendDatabaseText(out);
  }
}

void TSong::AppendPluginEntry(std::string& out, std::string_view path, std::string_view name,
                              std::string_view kept_tracks, const TTrackList& tracks,
                              bool not_last) {
  out += "\t\t{\r\n\t\t\t[\"Filepath\"] = \"";
  AppendLuaText(out, path);
  out += "\",\r\n\t\t\t[\"Filename\"] = \"";
  const size_t dot = os::FindLastChar(name, '.');
  AppendLuaText(out, name.substr(0, dot == std::string::npos ? name.size() : dot));
  out += "\",\r\n";
  if (kept_tracks.empty())
    tracks.WritePluginTracks(out);
  else
    WritePluginTracksFromDatabase(out, kept_tracks);
  out += not_last ? "\t\t},\r\n" : "\t\t}\r\n";
}

}  // namespace tunecairn
