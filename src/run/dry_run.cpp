#include "run/dry_run.h"

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "run/account_files.h"
#include "run/status_texts.h"

namespace tunecairn {

namespace {

std::string Location(const TSong& s) { return s.FilePath + s.FileName; }

std::string Titles(const TTrackList& tracks) {
  std::string out;
  for (int32_t i = 0; i < tracks.Count(); ++i) out += (i ? " | " : "") + tracks[i].Name;
  return out;
}

}  // namespace

std::vector<std::string> DryRun(const std::string& account_dir, bool forgive_hour,
                                const RunHooks& hooks, bool& stopped) {
  const auto status = [&hooks](const char* text) {
    if (hooks.status) hooks.status(text);
  };
  status(kReadingDatabase);
  auto cached = TSongList::CreateFromDatabase(DatabasePath(account_dir));
  status(kReadingDirectories);
  auto scanned = TSongList::CreateByScan();
  status(kUpdatingTracks);
  const PassResult pass = RefreshPass(*cached, *scanned, forgive_hour, nullptr, hooks);
  stopped = pass.stopped;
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
    else if (pass.reread[static_cast<size_t>(i)])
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

}  // namespace tunecairn
