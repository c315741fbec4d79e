#include "run/library_check.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>

#include "catalogue/band_fields.h"
#include "catalogue/songbook_reach.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "common/text.h"
#include "database/database_lines.h"
#include "platform/os.h"
#include "run/refresh.h"
#include "run/songbook_limit.h"
#include "run/status_texts.h"

namespace tunecairn {

namespace {

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (len == 2 && c < 0xC2) return false;  // overlong
    i += len;
  }
  return true;
}

enum class Encoding { kPlain, kUtf8Bom, kUtf16 };

// What the first bytes say of the file's encoding.
Encoding SniffEncoding(const std::string& path) {
  try {
    os::InputFile in(path, false);
    unsigned char b[4] = {};
    size_t got = 0;
    while (got < sizeof b) {
      const size_t n = in.Read(reinterpret_cast<char*>(b) + got, sizeof b - got);
      if (n == 0) break;
      got += n;
    }
    if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Encoding::kUtf8Bom;
    if (got >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
      return Encoding::kUtf16;
    // UTF-16 without a mark: ASCII text with every other byte zero.
    if (got == 4 &&
        ((b[1] == 0 && b[3] == 0 && b[0] && b[2]) || (b[0] == 0 && b[2] == 0 && b[1] && b[3])))
      return Encoding::kUtf16;
  } catch (const std::exception&) {
    // The header reader reports the file as unreadable.
  }
  return Encoding::kPlain;
}

enum Kind {
  kLeftOut,
  kUnreadable,
  kEncoding,
  kNoNumber,
  kBadNumber,
  kNoTitle,
  kTwice,
  kBadUtf8,
  kNonAscii,
  kChanged,
  kCaseFolder,
  kSameName,
  kShortName,
  kUnreachable,
  kUnplayable,
  kKinds
};
const char* const kOne[kKinds] = {"left out",
                                  "unreadable",
                                  "wrong encoding",
                                  "without X: line",
                                  "odd number",
                                  "untitled tune",
                                  "repeated number",
                                  "not valid UTF-8",
                                  "non-ASCII name",
                                  "changed title",
                                  "folder named as another but for letter case",
                                  "shared name",
                                  "short name",
                                  "song out of the folder list's reach",
                                  "unplayable name"};
const char* const kMany[kKinds] = {"left out",
                                   "unreadable",
                                   "wrong encodings",
                                   "without X: line",
                                   "odd numbers",
                                   "untitled tunes",
                                   "repeated numbers",
                                   "not valid UTF-8",
                                   "non-ASCII names",
                                   "changed titles",
                                   "folders named as others but for letter case",
                                   "shared names",
                                   "short names",
                                   "songs out of the folder list's reach",
                                   "unplayable names"};

struct Finding {
  Kind kind;
  std::string text;  // without the file's path
};
using Findings = std::vector<Finding>;

struct Tune {
  int32_t id;
  std::string raw;  // the title line's text, trimmed
  std::string cut;  // what its "%" cut off
  bool truncated = false;
};

// What the titles of a readable file would become in the game.
void CheckTitles(const std::vector<Tune>& tunes, Findings& found) {
  std::map<int32_t, int> times;
  std::vector<int32_t> order;
  for (const Tune& t : tunes) {
    const std::string id = std::to_string(t.id);
    TTrack normalised(t.id);
    normalised.SetName(t.raw);
    if (normalised.Name.empty() && t.cut.empty())
      found.push_back({kNoTitle, "tune X:" + id + " has no title"});
    if (times[t.id]++ == 0) order.push_back(t.id);
    if (!ValidUtf8(t.raw))
      found.push_back({kBadUtf8, "the title of tune X:" + id + " is not valid UTF-8"});
    if (t.truncated)
      found.push_back({kChanged, "the title of tune X:" + id + " is longer than " +
                                     std::to_string(kHeaderTextLimit / 1024) +
                                     " KiB and is cut there"});
    else if (!t.cut.empty())
      found.push_back({kChanged, "the title \"" + Trim(t.raw + "%" + t.cut) + "\" of tune X:" + id +
                                     " is cut at its \"%\" to \"" + normalised.Name + "\""});
    else if (normalised.Name != t.raw)
      found.push_back({kChanged, "the title of tune X:" + id + " is changed to \"" +
                                     normalised.Name + "\" (quotes, backslashes or line ends)"});
  }
  for (int32_t id : order)
    if (times[id] > 1)
      found.push_back({kTwice, "tune number " + std::to_string(id) + " appears " +
                                   std::to_string(times[id]) + " times"});
}

// Reads one tune file as the check reads it: its findings, and the tracks a
// run would give it (none when it cannot be read).
Findings CheckTuneFile(TSong& s, const std::string& music_dir, bool band_fields) {
  Findings found;
  std::vector<Tune> tunes;
  int numbers = 0;
  const std::string path = s.FullPath(music_dir);
  const Encoding encoding = SniffEncoding(path);
  const HeaderLineExtra* extra = nullptr;
  TuneHeaderRule rule(
      [&](int32_t id, const std::string_view* number) {
        tunes.push_back({id, "", "", false});
        if (!number) return;
        ++numbers;
        const std::string_view text = TrimView(*number);
        if (StrToIntDef(text, INT32_MIN) == INT32_MIN && StrToIntDef(text, 0) == 0)
          found.push_back({kBadNumber, "\"X:" + std::string(text) +
                                           "\" is not a plain number; the tune counts as number " +
                                           std::to_string(id)});
      },
      [&](std::string_view title) {
        tunes.back().raw = Trim(title);
        tunes.back().cut = extra && !extra->comment.empty() ? std::string(extra->comment) : "";
        tunes.back().truncated = extra && extra->truncated;
      });
  CreditsRule credits;
  try {
    ForEachTuneHeader(
        path,
        [&](char kind, std::string_view rest, const HeaderLineExtra& e) {
          extra = &e;
          rule.Line(kind, rest);
          credits.Line(kind, rest);
        },
        band_fields);
  } catch (const EInOutError& e) {
    // Worded as a run's left-out list has it.
    found.push_back({kUnreadable, "left out: " + UnreadableReason(e, false) +
                                      "; runs keep its last known tunes, if any, until it can "
                                      "be read"});
    return found;
  }
  // The tracks a run would write, for the game's limit.
  for (const Tune& t : tunes) s.Tracks.Add(t.id).SetName(t.raw);
  if (tunes.empty()) s.Tracks.Add(1);
  if (band_fields) s.Credits = credits.Text();
  if (encoding == Encoding::kUtf16) {
    found.push_back({kEncoding,
                     "the file is UTF-16 text, which the game's plug-in cannot read; save it as "
                     "UTF-8"});
    return found;
  }
  if (encoding == Encoding::kUtf8Bom)
    found.push_back({kEncoding,
                     "the file begins with a UTF-8 byte-order mark, which hides its first line "
                     "from the game; save it as UTF-8 without a byte-order mark"});
  else if (numbers == 0)
    found.push_back({kNoNumber, "no X: line; the file shows as one tune numbered 1"});
  CheckTitles(tunes, found);
  return found;
}

// What a file's name and place mean in the game; `named` holds the names
// met so far, as the game tells them apart.
void CheckName(std::string_view path, std::string_view name, const std::string& full_path,
               size_t root_length, std::map<std::string, std::string>& named, Findings& found) {
  const std::string where = std::string(path) + std::string(name);
  const std::string base(name.substr(0, name.rfind('.')));
  // The game names a tune by its folder and its name without extension.
  std::string key = std::string(path) + "/" + base;
  const unsigned char* upper = os::UpperTable();
  for (char& c : key) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  const auto [first, fresh] = named.emplace(std::move(key), where);
  if (!fresh)
    found.push_back({kSameName, "has the name \"" + base + "\" in the game, as " + first->second +
                                    " has; the game cannot tell the two apart"});
  if (os::kCodePageNames) {
    // Names are the code page's text here, written as they are; only one
    // the code page cannot hold is not the player's own.
    if (const std::string long_name = os::LongNameForPlayer(full_path, root_length);
        !long_name.empty())
      found.push_back({kShortName,
                       "the name has characters outside the system's code page; the Songbook "
                       "lists it by its short name (it is \"" +
                           long_name + "\")"});
  } else if (!ValidUtf8(where)) {
    found.push_back({kBadUtf8, "the name is not valid UTF-8"});
  }
}

Kind KindOf(SongTrouble trouble) {
  switch (trouble) {
    case SongTrouble::kUnreachable:
      return kUnreachable;
    case SongTrouble::kNonAscii:
      return kNonAscii;
    case SongTrouble::kBlankRun:
    case SongTrouble::kBlankEnd:
    case SongTrouble::kNegativeNumber:
      break;
  }
  return kUnplayable;
}

std::string Summary(const int (&counts)[kKinds], long long findings, int files_with_findings,
                    int32_t files) {
  const long long in_files = findings - counts[kLeftOut] - counts[kCaseFolder];
  std::string out = in_files == 0 ? "Nothing found in " + CountOf(files, "file", "files")
                                  : CountOf(in_files, "finding", "findings") + " in " +
                                        std::to_string(files_with_findings) + " of " +
                                        CountOf(files, "file", "files");
  if (counts[kLeftOut])
    out += ", and " + CountOf(counts[kLeftOut], "entry", "entries") + " left out";
  if (counts[kCaseFolder])
    out += ", and " + CountOf(counts[kCaseFolder], "folder", "folders") +
           " named as another but for letter case";
  std::string parts;
  for (int k = 0; k < kKinds; ++k)
    if (counts[k])
      parts += (parts.empty() ? "" : ", ") + std::to_string(counts[k]) + " " +
               (counts[k] == 1 ? kOne[k] : kMany[k]);
  if (!parts.empty()) out += " (" + parts + ")";
  return out;
}

// Not a finding: hidden folders are left out by rule, as the system's
// listing leaves them out.
std::string HiddenFoldersLine(const std::vector<std::string>& hidden) {
  if (hidden.empty()) return std::string();
  constexpr size_t kNamed = 10;
  std::string line =
      CountOf(static_cast<long long>(hidden.size()), "hidden folder", "hidden folders") +
      " left out, as every hidden folder is (a name that starts with \".\"" +
      (os::kPathDelim == '\\' ? ", or the Hidden attribute" : "") + "): ";
  for (size_t i = 0; i < hidden.size() && i < kNamed; ++i) line += (i ? ", " : "") + hidden[i];
  if (hidden.size() > kNamed) line += ", and " + std::to_string(hidden.size() - kNamed) + " more";
  return line;
}

}  // namespace

std::string CountOf(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

LibraryCheck CheckLibrary(const GameFolder& folder, const RunHooks& hooks, bool band_fields) {
  LibraryCheck out;
  out.refused = MusicRefusal(folder);
  if (out.refused != Refusal::kNone) return out;
  if (hooks.status) hooks.status(kReadingDirectories);
  const auto files = ScannedFiles::Scan(folder.music, WorkerThreads());
  if (hooks.status) hooks.status(kCheckingTunes);
  int counts[kKinds] = {};
  const auto add = [&](Kind kind, std::string text) {
    ++counts[kind];
    out.findings.push_back(std::move(text));
  };
  for (const LeftOutEntry& e : files->LeftOut) add(kLeftOut, e.path + ": left out: " + e.reason);
  out.hidden_folders = HiddenFoldersLine(files->HiddenFolders);
  // The check is a pass with no cache: every file is read, by a reader that
  // keeps each file's findings.
  const DatabaseLines none;
  ScanTable table(*files, none, band_fields);
  std::mutex mutex;
  std::map<const TSong*, Findings> read_findings;
  const TuneReader read = [&](TSong& song) {
    Findings found = CheckTuneFile(song, folder.music, band_fields);
    const std::lock_guard<std::mutex> lock(mutex);
    read_findings[&song] = std::move(found);
  };
  int32_t done = 0;  // the files the pass finished, however it ended
  RunHooks pass_hooks = hooks;
  pass_hooks.progress = [&](int32_t index, int32_t total) {
    done = index + 1;
    if (hooks.progress) hooks.progress(index, total);
  };
  std::vector<LeftOutEntry> unused;
  out.stopped = RefreshPass(table, read, false, pass_hooks, unused).stopped;
  // Folders the game cannot tell apart: it ignores letter case.
  const std::vector<std::string> folders = PluginFolders(table);
  for (size_t i = 1; i < folders.size(); ++i)
    if (os::CompareTextLocale(folders[i - 1], folders[i]) == 0)
      add(kCaseFolder, folders[i] + ": named as " + folders[i - 1] +
                           " but for letter case; the game cannot tell the two apart");
  std::map<std::string, std::string> named;
  int files_with_findings = 0;
  // What the plug-ins cannot do with a song, judged by its place and name
  // in the data file.
  const std::vector<TroubledSong> troubles = FindSongTrouble(table, done);
  auto trouble = troubles.begin();
  for (int32_t i = 0; i < done; ++i) {
    const TSong* song = table.ReadSong(i);
    Findings found;
    for (; trouble != troubles.end() && trouble->song == i; ++trouble)
      found.push_back({KindOf(trouble->trouble), SongTroubleText(*trouble)});
    CheckName(table.Path(i), table.Name(i), song->FullPath(folder.music), folder.music.size(),
              named, found);
    Findings& by_reader = read_findings[song];
    found.insert(found.end(), std::make_move_iterator(by_reader.begin()),
                 std::make_move_iterator(by_reader.end()));
    if (!found.empty()) ++files_with_findings;
    for (Finding& f : found) add(f.kind, song->FilePath + song->FileName + ": " + f.text);
  }
  if (!out.stopped) {
    const SongbookFit fit = FitForGameLua(table);
    out.songbook_usage = SongbookUsage(fit);
    out.songbook_notice = SongbookLimitNotice(table, fit);
    // With the entries left out: the songs the data file cannot hold.
    std::vector<std::string> cut;
    for (const LeftOutEntry& e : LeftOutOfSongbook(table, fit)) {
      ++counts[kLeftOut];
      cut.push_back(e.path + ": " + e.reason);
    }
    out.findings.insert(out.findings.begin() + static_cast<std::ptrdiff_t>(files->LeftOut.size()),
                        cut.begin(), cut.end());
  }
  out.summary = Summary(counts, static_cast<long long>(out.findings.size()), files_with_findings,
                        files->Count());
  return out;
}

}  // namespace tunecairn
