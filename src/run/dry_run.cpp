#include "run/dry_run.h"

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "run/account_files.h"
#include "run/songbook_limit.h"
#include "run/status_texts.h"

namespace tunecairn {

namespace {

std::string Location(const TSong& s) { return s.FilePath + s.FileName; }

bool SameIds(const TTrackList& a, const TTrackList& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (a[i].Id != b[i].Id) return false;
  return true;
}

bool SameTracks(const TTrackList& a, const TTrackList& b) {
  if (!SameIds(a, b)) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (a[i].Name != b[i].Name) return false;
  return true;
}

std::string Titles(const TTrackList& tracks, bool with_ids) {
  std::string out;
  for (int32_t i = 0; i < tracks.Count(); ++i) {
    if (i) out += " | ";
    if (with_ids) out += "X:" + std::to_string(tracks[i].Id) + " ";
    out += tracks[i].Name;
  }
  return out;
}

// "+ path: titles" or "- path: titles"; a song without titles shows its path alone.
std::string Line(char sign, const TSong& s) {
  const std::string titles = Titles(s.Tracks, false);
  return std::string(1, sign) + " " + Location(s) + (titles.empty() ? "" : ": " + titles);
}

}  // namespace

DryRunReport DryRun(const RunInputs& in, const RunHooks& hooks) {
  const auto status = [&hooks](const char* text) {
    if (hooks.status) hooks.status(text);
  };
  DryRunReport report;
  report.refused = CheckPreconditions(in.folder, in.account);
  if (report.refused != Refusal::kNone) return report;
  status(kReadingDatabase);
  auto cached =
      TSongList::CreateFromDatabase(DatabasePath(AccountFolderPath(in.folder, in.account)));
  status(kReadingDirectories);
  auto scanned = TSongList::CreateByScan(in.folder.music, WorkerThreads());
  status(kUpdatingTracks);
  // Reused songs take their tracks from the cached list; the others keep
  // theirs there, which is what a changed file's old titles are.
  const PassResult pass =
      RefreshPass(*cached, *scanned, in.folder.music, in.forgive_hour, nullptr, hooks);
  report.stopped = pass.stopped;
  if (report.stopped) return report;
  report.left_out = scanned->LeftOut;
  const SongbookFit fit = FitForGameLua(*scanned);
  for (LeftOutEntry& e : LeftOutOfSongbook(*scanned, fit)) report.left_out.push_back(std::move(e));
  report.songbook_notice = SongbookLimitNotice(*scanned, fit);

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
    if (k < 0) {
      ++report.added;
      changes.push_back({&s, Line('+', s)});
    } else if (pass.reread[static_cast<size_t>(i)]) {
      const TTrackList& before = (*cached)[k].Tracks;
      if (SameTracks(before, s.Tracks)) {
        ++report.touched;
        continue;
      }
      ++report.changed;
      // Numbers are shown only where they are the change.
      const bool ids = Titles(before, false) == Titles(s.Tracks, false);
      changes.push_back(
          {&s, "~ " + Location(s) + ": " + Titles(before, ids) + " -> " + Titles(s.Tracks, ids)});
    }
  }
  for (int32_t j = 0; j < cached->Count(); ++j) {
    const TSong& c = (*cached)[j];
    if (!matched[static_cast<size_t>(j)] && scanned->IndexOfLocation(c) < 0) {
      ++report.removed;
      changes.push_back({&c, Line('-', c)});
    }
  }
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    const int by_song = TSongList::CompareSongs(*a.song, *b.song);
    if (by_song != 0) return by_song < 0;
    return Location(*a.song) < Location(*b.song);
  });
  for (Change& c : changes) report.lines.push_back(std::move(c.line));
  return report;
}

}  // namespace tunecairn
