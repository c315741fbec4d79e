#include "ui/terminal_runs.h"

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "common/tunecairn_globals.h"
#include "platform/os.h"
#include "ui/run_rules.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {

namespace {

std::string Location(const TSong& s) { return s.FilePath + s.FileName; }

std::string Titles(const TTrackList& tracks) {
  std::string out;
  for (int32_t i = 0; i < tracks.Count(); ++i) out += (i ? " | " : "") + tracks[i].Name;
  return out;
}

// A fresh list with the scanned songs' locations, times and sizes.
std::unique_ptr<TSongList> Clone(const TSongList& songs) {
  auto copy = std::make_unique<TSongList>();
  for (int32_t i = 0; i < songs.Count(); ++i) {
    auto s = std::make_unique<TSong>();
    s->FilePath = songs[i].FilePath;
    s->FileName = songs[i].FileName;
    s->FileTime = songs[i].FileTime;
    s->FileSize = songs[i].FileSize;
    copy->Add(std::move(s));
  }
  return copy;
}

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

bool HasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::vector<AccountResult> RunAllAccounts(const std::vector<std::string>& accounts,
                                          bool forgive_hour, const RunHooks& hooks,
                                          TuneReadCache& cache) {
  std::vector<AccountResult> results;
  hooks.status("Reading disk directories...");
  const std::unique_ptr<TSongList> scanned = TSongList::CreateByScan();
  bool stopped = false;
  for (const std::string& account : accounts) {
    AccountResult r;
    r.account = account;
    if (stopped) {
      r.message = kStoppedMessage;
      results.push_back(r);
      continue;
    }
    const char d = os::kPathDelim;
    const std::string dir = PluginDataDir + d + account + d + "AllServers";
    auto status = [&hooks, &account](const std::string& text) {
      hooks.status(account + ": " + text);
    };
    try {
      // A separate run makes this folder when it writes the account's marker;
      // here the markers stay as they are, so the folder is made directly.
      os::ForceDirectories(dir);
      status("Reading local database...");
      auto cached = TSongList::CreateFromDatabase(dir + d + "SongbookData.csv");
      auto songs = Clone(*scanned);
      status("Updating track information...");
      if (!RefreshPass(*cached, *songs, forgive_hour, &cache, hooks, nullptr)) {
        stopped = true;
        r.message = kStoppedMessage;
      } else {
        WriteDataFiles(
            *songs, dir + d + "SongbookData.csv", dir + d + "SongbookData.plugindata", status,
            [] {}, [] {});
        r.outcome = Outcome::kFinished;
        r.message = FinishedMessage(songs->Count());
      }
    } catch (const std::exception& e) {
      r.outcome = Outcome::kFailed;
      r.message = e.what();
    }
    results.push_back(r);
  }
  return results;
}

std::vector<std::string> DryRun(const std::string& account_dir, bool forgive_hour,
                                const RunHooks& hooks, bool& stopped) {
  const char d = os::kPathDelim;
  hooks.status("Reading local database...");
  auto cached = TSongList::CreateFromDatabase(account_dir + d + "SongbookData.csv");
  hooks.status("Reading disk directories...");
  auto scanned = TSongList::CreateByScan();
  hooks.status("Updating track information...");
  std::vector<bool> reread;
  stopped = !RefreshPass(*cached, *scanned, forgive_hour, nullptr, hooks, &reread);
  if (stopped) return {};

  struct Change {
    const TSong* song;
    std::string line;
  };
  std::vector<Change> changes;
  std::vector<bool> matched(static_cast<size_t>(cached->Count()), false);
  for (int32_t i = 0; i < scanned->Count(); ++i) {
    const TSong& s = (*scanned)[i];
    const int32_t k = cached->IndexOfLocation(s);
    if (k >= 0) matched[static_cast<size_t>(k)] = true;
    if (k < 0)
      changes.push_back({&s, "+ " + Location(s)});
    else if (reread[static_cast<size_t>(i)])
      changes.push_back({&s, "~ " + Location(s) + ": " + Titles((*cached)[k].Tracks) + " -> " +
                                 Titles(s.Tracks)});
  }
  for (int32_t j = 0; j < cached->Count(); ++j) {
    const TSong& c = (*cached)[j];
    if (!matched[static_cast<size_t>(j)] && scanned->IndexOfLocation(c) < 0)
      changes.push_back({&c, "- " + Location(c)});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    const int by_song = TSongList::CompareSongs(*a.song, *b.song);
    if (by_song != 0) return by_song < 0;
    return Location(*a.song) < Location(*b.song);
  });
  std::vector<std::string> lines;
  for (const Change& c : changes) lines.push_back(c.line);
  return lines;
}

std::vector<std::string> CheckLibrary(const RunHooks& hooks, std::string& summary, bool& stopped) {
  hooks.status("Reading disk directories...");
  auto scanned = TSongList::CreateByScan();
  hooks.status("Checking tune files...");
  std::vector<std::string> findings;
  enum Kind { kUnreadable, kNoNumber, kNoTitle, kTwice, kBadUtf8, kNonAscii, kChanged, kKinds };
  static const char* const kNames[kKinds] = {
      "unreadable",      "without X: line", "untitled tunes", "repeated numbers",
      "not valid UTF-8", "non-ASCII names", "changed titles"};
  int counts[kKinds] = {};
  int files_with_findings = 0;
  stopped = false;
  const int32_t n = scanned->Count();
  for (int32_t i = 0; i < n; ++i) {
    if (hooks.progress) hooks.progress(i, n);
    const bool stop = hooks.stop && hooks.stop();
    const TSong& s = (*scanned)[i];
    const std::string where = Location(s);
    std::vector<std::string> found;
    auto note = [&](Kind k, const std::string& text) {
      ++counts[k];
      found.push_back(where + ": " + text);
    };
    if (HasNonAscii(where))
      note(kNonAscii, "the name has non-ASCII bytes; the plug-ins cannot play such a file");
    if (!ValidUtf8(where)) note(kBadUtf8, "the name is not valid UTF-8");
    struct Tune {
      int32_t id;
      std::string raw;  // the title line's text, trimmed
    };
    std::vector<Tune> tunes;
    int numbers = 0;
    bool readable = true;
    try {
      ForEachTuneHeader(s.FullPath(), [&](char kind, std::string_view rest) {
        if (kind == 'X') {
          ++numbers;
          tunes.push_back({StrToIntDef(TrimView(rest), 1), ""});
          return;
        }
        if (tunes.empty()) tunes.push_back({1, ""});
        tunes.back().raw = Trim(rest);
      });
    } catch (const std::exception& e) {
      note(kUnreadable, std::string("cannot be read: ") + e.what());
      readable = false;
    }
    if (readable) {
      if (numbers == 0) note(kNoNumber, "no X: line; the file shows as one tune numbered 1");
      std::vector<int32_t> seen;
      for (const Tune& t : tunes) {
        const std::string id = std::to_string(t.id);
        TTrack normalised(t.id);
        normalised.SetName(t.raw);
        if (normalised.Name.empty()) note(kNoTitle, "tune X:" + id + " has no title");
        if (std::find(seen.begin(), seen.end(), t.id) != seen.end())
          note(kTwice, "tune number " + id + " appears more than once");
        seen.push_back(t.id);
        if (!ValidUtf8(t.raw)) note(kBadUtf8, "the title of tune X:" + id + " is not valid UTF-8");
        if (normalised.Name != t.raw)
          note(kChanged, "the title of tune X:" + id + " is changed to \"" + normalised.Name +
                             "\" (quotes, backslashes or line ends)");
      }
    }
    if (!found.empty()) ++files_with_findings;
    for (auto& f : found) findings.push_back(std::move(f));
    if (stop) {
      stopped = true;
      break;
    }
  }
  summary = std::to_string(findings.size()) + " findings in " +
            std::to_string(files_with_findings) + " of " + std::to_string(n) + " files";
  std::string parts;
  for (int k = 0; k < kKinds; ++k)
    if (counts[k])
      parts += (parts.empty() ? "" : ", ") + std::to_string(counts[k]) + " " + kNames[k];
  if (!parts.empty()) summary += " (" + parts + ")";
  return findings;
}

}  // namespace tunecairn
