#include "catalogue/tunecairn_song.h"

#include "catalogue/band_fields.h"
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
  HeaderScanner(const TuneHeaderSink& sink, bool credits) : sink_(sink), credits_(credits) {}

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
            if (c == 'X' || c == 'T' || (credits_ && (c == 'C' || c == 'Z'))) {
              kind_ = c;
              state_ = State::kColon;
            } else if (credits_ && c == '%') {
              state_ = State::kDirective;
            } else {
              state_ = State::kSkip;
            }
          }
          break;
        case State::kColon:
          state_ = c == ':' ? State::kKeep : State::kSkip;
          break;
        case State::kDirective:
          // The directive's name runs to the first blank; its text follows.
          if (IsBlankByte(c))
            state_ = DirectiveKind() ? State::kKeep : State::kSkip;
          else if (rest_.size() < kLongestDirective)
            rest_ += c;
          else
            state_ = State::kSkip;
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
  enum class State { kLead, kColon, kDirective, kKeep, kSkip, kDone };

  // After "%": "%song-composer" gives 'c', "%song-transcriber" 'z' (and
  // the name is dropped); false for any other.
  bool DirectiveKind() {
    if (rest_ == "%song-composer")
      kind_ = 'c';
    else if (rest_ == "%song-transcriber")
      kind_ = 'z';
    else
      return false;
    rest_.clear();
    return true;
  }

  void EndLine() {
    if (state_ == State::kDirective && DirectiveKind()) state_ = State::kKeep;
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
  static constexpr size_t kLongestDirective = 24;

  const TuneHeaderSink& sink_;
  const bool credits_;
  State state_ = State::kLead;
  char kind_ = 0;
  bool after_cr_ = false;
  bool in_line_ = false;
  bool truncated_ = false;
  std::string rest_;
  std::string comment_;
};

}  // namespace

void ForEachTuneHeader(const std::string& path, const TuneHeaderSink& sink, bool credits) {
  os::InputFile file(path, /*open_error=*/true);
  HeaderScanner scanner(sink, credits);
  // On the stack: a thread_local buffer's destructor needs memory to be
  // registered, and glibc ends the process when there is none.
  char buffer[1 << 16];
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
  if (kind != 'X' && kind != 'T') return;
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

void TSong::ReadTuneHeaders(const std::string& music_dir, bool with_credits) {
  // Read into a fresh list so that a read error leaves the tracks as they were.
  TTrackList read;
  TuneHeaderRule rule([&read](int32_t id, const std::string_view*) { read.Add(id); },
                      [&read](std::string_view title) { read[read.Count() - 1].SetName(title); });
  CreditsRule credits;
  ForEachTuneHeader(
      FullPath(music_dir),
      [&](char kind, std::string_view rest, const HeaderLineExtra&) {
        rule.Line(kind, rest);
        credits.Line(kind, rest);
      },
      with_credits);
  if (read.Count() == 0) read.Add(1);
  Tracks.Swap(read);
  // Only what was looked for: a run without the band edition's fields
  // spends nothing on them.
  if (with_credits)
    Credits = credits.Text();
  else
    Credits.clear();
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
                              std::string_view kept_tracks, const TTrackList& tracks, bool not_last,
                              std::string_view credits) {
  out += "\t\t{\r\n\t\t\t[\"Filepath\"] = \"";
  AppendLuaText(out, path);
  out += "\",\r\n\t\t\t[\"Filename\"] = \"";
  const size_t dot = os::FindLastChar(name, '.');
  AppendLuaText(out, name.substr(0, dot == std::string::npos ? name.size() : dot));
  out += "\",\r\n";
  if (!credits.empty()) {
    int32_t count = tracks.Count();
    if (!kept_tracks.empty()) {
      count = 0;
      ForEachDatabaseTrack(kept_tracks, [&count](std::string_view, std::string_view) { ++count; });
    }
    AppendBandFields(out, credits, count);
  }
  if (kept_tracks.empty())
    tracks.WritePluginTracks(out);
  else
    WritePluginTracksFromDatabase(out, kept_tracks);
  out += not_last ? "\t\t},\r\n" : "\t\t}\r\n";
}

}  // namespace tunecairn
