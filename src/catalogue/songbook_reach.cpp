#include "catalogue/songbook_reach.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/song_table.h"
#include "catalogue/tunecairn_track_list.h"
#include "common/text.h"

namespace tunecairn {

namespace {

// A folder's last part with its "/"; "/" itself for the music folder.
std::string_view LastPart(std::string_view path) {
  if (path.size() <= 1) return path;
  return path.substr(path.find_last_of('/', path.size() - 2) + 1);
}

std::string_view Parent(std::string_view path) {
  return path.substr(0, path.size() - LastPart(path).size());
}

// The folders the plug-ins' list reaches, walked as they walk it: from "/",
// each folder lists the entries one level below it, and choosing one goes
// to the folder's path followed by what follows the first occurrence of the
// folder's own last part in the entry. That path need not exist, nor be the
// entry.
std::unordered_set<std::string> Reached(const std::unordered_set<std::string_view>& folders) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> children;
  bool root = false;
  for (const std::string_view f : folders) {
    if (f == "/") root = true;
    if (f.size() > 1) children[Parent(f)].push_back(f);
  }
  std::unordered_set<std::string> reached;
  if (!root) return reached;
  std::vector<std::string> queue{"/"};
  reached.insert("/");
  for (size_t next = 0; next < queue.size(); ++next) {
    const std::string here = queue[next];
    const auto listed = children.find(here);
    if (listed == children.end()) continue;
    const std::string_view part = LastPart(here);
    for (const std::string_view entry : listed->second) {
      // Every entry listed here begins with `here`, which ends in `part`.
      const size_t at = entry.find(part);
      std::string there = here;
      there += entry.substr(at + part.size());
      if (reached.insert(there).second) queue.push_back(std::move(there));
    }
  }
  return reached;
}

// The "Directories" entries of the first `n` songs: each folder and those
// above it, as the file system tells them apart; their order does not
// matter to the walk.
std::unordered_set<std::string_view> Folders(const SongTable& songs, int32_t n) {
  std::unordered_set<std::string_view> folders;
  std::string_view previous;
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view path = songs.Path(i);
    if (i > 0 && SameBytes(path, previous)) continue;
    previous = path;
    for (std::string_view p = path; !p.empty() && folders.insert(p).second && p.size() > 1;
         p = Parent(p)) {
    }
  }
  return folders;
}

// What the play command makes of a folder and a name: a name's blanks at its
// ends are dropped, a run of blanks becomes one, and a byte beyond ASCII
// plays nothing. Most names hold few blanks: only those are looked at.
void LookAtBlanks(std::string_view text, bool& run, bool& end) {
  for (size_t k = text.find(' '); k != std::string_view::npos; k = text.find(' ', k + 1)) {
    const char before = k > 0 ? text[k - 1] : '/';
    const char after = k + 1 < text.size() ? text[k + 1] : '/';
    if (after == ' ') run = true;
    if (before == '/' || after == '/') end = true;
  }
}

// What the play command makes of a text, as far as it can be told from the
// text alone; a folder's is the same for each of its songs.
struct PlayMarks {
  bool non_ascii = false, run = false, end = false;
};

PlayMarks MarksOf(std::string_view text) {
  PlayMarks m;
  unsigned char bits = 0;
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  m.non_ascii = (bits & 0x80) != 0;
  LookAtBlanks(text, m.run, m.end);
  return m;
}

void PlayTrouble(int32_t song, const PlayMarks& path, std::string_view base,
                 std::vector<TroubledSong>& out) {
  const PlayMarks name = MarksOf(base);
  if (path.non_ascii || name.non_ascii) out.push_back({song, SongTrouble::kNonAscii, {}});
  if (path.run || name.run) out.push_back({song, SongTrouble::kBlankRun, {}});
  if (path.end || name.end) out.push_back({song, SongTrouble::kBlankEnd, {}});
}

}  // namespace

std::vector<TroubledSong> FindSongTrouble(const SongTable& songs, int32_t count) {
  const int32_t n = count < 0 ? songs.Count() : std::min(songs.Count(), count);
  std::vector<TroubledSong> out;
  const std::unordered_set<std::string> reached = Reached(Folders(songs, n));
  // Of the folder in hand: where the list cannot reach ("" when it can),
  // and what its path does to the play command.
  std::string cut;
  PlayMarks marks;
  std::string_view previous;
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view path = songs.Path(i);
    if (i == 0 || !SameBytes(path, previous)) {
      cut.clear();
      for (std::string_view p = path; p.size() > 1 && !reached.count(std::string(p)); p = Parent(p))
        cut = p;
      marks = MarksOf(path);
      previous = path;
    }
    if (!cut.empty()) out.push_back({i, SongTrouble::kUnreachable, cut});
    // The play command names the folder and the name without extension.
    const std::string_view name = songs.Name(i);
    PlayTrouble(i, marks, name.substr(0, name.find_last_of('.')), out);
    if (songs.FirstNumberNegative(i)) out.push_back({i, SongTrouble::kNegativeNumber, {}});
  }
  return out;
}

std::string SongTroubleText(const TroubledSong& t) {
  switch (t.trouble) {
    case SongTrouble::kUnreachable: {
      const std::string_view part = LastPart(Parent(t.folder));
      return "the Songbook's folder list cannot open its folder " + t.folder + " (the name \"" +
             std::string(part.substr(0, part.size() - 1)) +
             "\" stands earlier in that path, and the list follows the first); a search in " +
             std::string(Parent(t.folder)) + " finds it; rename a folder to reach it";
    }
    case SongTrouble::kNonAscii:
      return "the name has non-ASCII bytes; the plug-ins cannot play such a file (rename it "
             "with plain letters)";
    case SongTrouble::kBlankRun:
      return "the name has blanks in a row, which the game's /play command takes as one; the "
             "plug-ins cannot play it (rename it with single blanks)";
    case SongTrouble::kBlankEnd:
      return "a name on its path begins or ends with a blank, which the game's /play command "
             "drops; the plug-ins cannot play it (rename it without)";
    case SongTrouble::kNegativeNumber:
      return "its first tune has a negative number (X:-...), which the plug-ins cannot match; "
             "they cannot play it (number its tunes from X:1)";
  }
  return std::string();
}

int32_t TroubledSongCount(const std::vector<TroubledSong>& troubles) {
  int32_t n = 0;
  for (size_t i = 0; i < troubles.size(); ++i)
    if (i == 0 || troubles[i].song != troubles[i - 1].song) ++n;
  return n;
}

}  // namespace tunecairn
