#include "run/dry_run.h"

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "database/database_lines.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/songbook_limit.h"
#include "run/status_texts.h"
#include "run/update_run.h"

namespace tunecairn {

namespace {

std::string Location(const TSong& s) { return s.FilePath + s.FileName; }

bool SameTracks(const TTrackList& a, const TTrackList& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (a[i].Id != b[i].Id || a[i].Name != b[i].Name) return false;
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

// A cached line as the song it stands for, with its tracks.
std::unique_ptr<TSong> SongOfLine(const DatabaseLines::Line& line) {
  auto song = std::make_unique<TSong>();
  song->FilePath = std::string(line.path);
  song->FileName = std::string(line.name);
  ForEachDatabaseTrack(line.tracks, [&song](std::string_view number, std::string_view title) {
    song->Tracks.Add(StrToIntDef(number, 1)).Name = std::string(title);
  });
  return song;
}

struct Change {
  std::unique_ptr<TSong> song;
  std::string line;
};

// The changes of the pass's table against the cached lines, in song order.
void ListChanges(const ScanTable& table, const DatabaseLines& cached, const PassResult& pass,
                 DryRunReport& report) {
  std::vector<Change> changes;
  std::vector<uint8_t> matched(static_cast<size_t>(cached.Count()), 0);
  for (int32_t i = 0; i < table.Count(); ++i) {
    const int32_t k = table.CachedLine(i);
    if (k >= 0) matched[static_cast<size_t>(k)] = 1;
    const TSong* read = table.ReadSong(i);
    if (!pass.reread[static_cast<size_t>(i)] || !read) continue;
    auto now = SongOfLine({table.Path(i), table.Name(i), 0, 0, {}, {}});
    now->Tracks.CopyFrom(read->Tracks);
    if (k < 0) {
      ++report.added;
      std::string line = Line('+', *now);
      changes.push_back({std::move(now), std::move(line)});
      continue;
    }
    const auto before = SongOfLine(cached[k]);
    if (SameTracks(before->Tracks, now->Tracks)) {
      ++report.touched;
      continue;
    }
    ++report.changed;
    // Numbers are shown only where they are the change.
    const bool ids = Titles(before->Tracks, false) == Titles(now->Tracks, false);
    std::string line = "~ " + Location(*now) + ": " + Titles(before->Tracks, ids) + " -> " +
                       Titles(now->Tracks, ids);
    changes.push_back({std::move(now), std::move(line)});
  }
  for (int32_t j = 0; j < cached.Count(); ++j) {
    if (matched[static_cast<size_t>(j)]) continue;
    // A location's later lines go with its first one.
    const DatabaseLines::Line line = cached[j];
    const int32_t first = cached.IndexOfLocation(line.path, line.name);
    if (first != j && matched[static_cast<size_t>(first)]) continue;
    auto gone = SongOfLine(line);
    ++report.removed;
    std::string text = Line('-', *gone);
    changes.push_back({std::move(gone), std::move(text)});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    const int by_song = TSongList::CompareSongs(*a.song, *b.song);
    if (by_song != 0) return by_song < 0;
    return Location(*a.song) < Location(*b.song);
  });
  for (Change& c : changes) report.lines.push_back(std::move(c.line));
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
  DatabaseLines cached;
  cached.LoadForRun(DatabasePath(AccountFolderPath(in.folder, in.account)), os::TimeSeparator());
  status(kReadingDirectories);
  std::unique_ptr<ScannedFiles> files = ScannedFiles::Scan(in.folder.music, WorkerThreads());
  report.left_out = files->LeftOut;
  // As a run: what could not be listed keeps its songs, and is no change.
  if (auto with_known = KeepUnlisted(*files, cached, report.left_out))
    files = std::move(with_known);
  status(kUpdatingTracks);
  ScanTable table(*files, cached, in.band_fields);
  const PassResult pass = RefreshPass(table, DirectReader(in.folder.music, in.band_fields),
                                      in.forgive_hour, hooks, report.left_out);
  report.stopped = pass.stopped;
  if (report.stopped) {
    report.left_out.clear();
    return report;
  }
  const SongbookFit fit = FitForGameLua(table);
  for (LeftOutEntry& e : LeftOutOfSongbook(table, fit)) report.left_out.push_back(std::move(e));
  report.songbook_notice = SongbookLimitNotice(table, fit);
  ListChanges(table, cached, pass, report);
  return report;
}

}  // namespace tunecairn
