#include "catalogue/songbook_fit.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/band_fields.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "platform/large_buffer.h"
#include "platform/os.h"

namespace tunecairn {

bool PluginFolderLess::operator()(const std::string& a, const std::string& b) const noexcept {
  const int by_locale = os::CompareTextLocale(a, b);
  return by_locale != 0 ? by_locale < 0 : os::CompareFileNames(a, b) < 0;
}

namespace {

// A set of texts kept elsewhere, by open addressing in one array: a large
// library offers about a million texts, and a node per text would cost an
// allocation each and twice the memory.
class TextSet {
 public:
  // Room for about `expected` texts before the first growth.
  explicit TextSet(size_t expected) {
    size_t slots = 1024;
    while (slots * 7 < expected * 10) slots *= 2;
    slots_.resize(slots);
  }

  size_t size() const noexcept { return size_; }

  // True when `text` was not in the set yet.
  bool Insert(std::string_view text) {
    if (text.empty()) {
      if (has_empty_) return false;
      has_empty_ = true;
      ++size_;
      return true;
    }
    if ((size_ + 1) * 10 > slots_.size() * 7) Grow();
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
    for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (!slot.data) {
        slot = {text.data(), static_cast<uint32_t>(text.size()), hash};
        ++size_;
        return true;
      }
      if (slot.hash == hash && slot.View() == text) return false;
    }
  }

 private:
  struct Slot {
    const char* data = nullptr;
    uint32_t length = 0;
    uint32_t hash = 0;
    std::string_view View() const noexcept { return {data, length}; }
  };

  void Grow() {
    LargeVector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (!slot.data) continue;
      size_t at = slot.hash & (slots_.size() - 1);
      while (slots_[at].data) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }

  LargeVector<Slot> slots_;
  size_t size_ = 0;
  bool has_empty_ = false;
};

// The constants of a data file as songs are added to it, in list order.
// Lua keeps one entry per distinct string and one per distinct number; the
// numbers are the positions 1..n of the largest table.
//
// A try adds its songs' texts at once and only remembers how many were new,
// so a try that is not kept must be followed by one of the same songs and
// more (which would have added the same texts), or the count begun anew.
class LuaConstants {
 public:
  // The count as of the last Keep. The two top-level keys are there even
  // for an empty list.
  int64_t Count() const noexcept {
    return Total(strings_.size() - fresh_, folders_.size() - fresh_folders_, songs_, tracks_);
  }

  // `expected`: about how many texts the count will meet.
  explicit LuaConstants(size_t expected) : strings_(expected) {
    strings_.Insert("Directories");
    strings_.Insert("Songs");
  }

  // The count with songs [from, to) added.
  int64_t Try(const SongTable& list, int32_t from, int32_t to) {
    fresh_ = 0;
    fresh_folders_ = 0;
    pending_songs_ = songs_ + static_cast<size_t>(to - from);
    pending_tracks_ = tracks_;
    if (songs_ == 0 && to > from) {
      Offer("Filepath");
      Offer("Filename");
      Offer("Tracks");
    }
    std::string_view previous;
    for (int32_t i = from; i < to; ++i) {
      const std::string_view path = list.Path(i);
      Offer(path);
      if (i == from || previous != path) AddFolders(path);
      previous = path;
      const std::string_view name = list.Name(i);
      Offer(name.substr(0, name.find_last_of('.')));
      size_t n = 0;
      const std::string_view kept = list.KeptTracks(i);
      if (!kept.empty()) {
        ForEachDatabaseTrack(kept, [&](std::string_view id, std::string_view title) {
          Offer(id);
          Offer(title);
          ++n;
        });
      } else {
        const TTrackList& tracks = list.Tracks(i);
        n = static_cast<size_t>(tracks.Count());
        for (int32_t t = 0; t < tracks.Count(); ++t) {
          const TTrack& track = tracks[t];
          OfferId(track.Id);
          Offer(track.Name);
        }
      }
      if (n > 0 && tracks_ == 0 && pending_tracks_ == 0) {
        Offer("Id");
        Offer("Name");
      }
      // The band edition's fields: their keys and texts; the one position
      // of "Setups" is below every other table's.
      const std::string_view credits = list.Credits(i);
      if (!credits.empty())
        ForEachBandText(credits, static_cast<int32_t>(n),
                        [this](std::string_view text) { Offer(text); });
      pending_tracks_ = std::max(pending_tracks_, n);
    }
    return Total(strings_.size(), folders_.size(), pending_songs_, pending_tracks_);
  }

  // Keeps what the last Try added.
  void Keep() {
    songs_ = pending_songs_;
    tracks_ = pending_tracks_;
    fresh_ = 0;
    fresh_folders_ = 0;
  }

 private:
  static int64_t Total(size_t strings, size_t folders, size_t songs, size_t tracks) noexcept {
    return static_cast<int64_t>(strings + std::max({folders, songs, tracks}));
  }

  // `text` must outlive the count: the songs' own texts, literals, or ids_.
  void Offer(std::string_view text) {
    if (strings_.Insert(text)) ++fresh_;
  }

  void OfferId(int32_t id) {
    if (seen_ids_.insert(id).second) Offer(ids_.emplace_back(IntToStr(id)));
  }

  // The "Directories" entries a song in `path` adds: the folder and every
  // folder above it, each once as the file system tells folders apart.
  void AddFolders(std::string_view path) {
    size_t length = path.size();
    for (;;) {
      if (folders_.insert(std::string(path.substr(0, length))).second) {
        ++fresh_folders_;
        Offer(path.substr(0, length));
      }
      if (length <= 1) break;
      const size_t slash = path.find_last_of('/', length - 2);
      if (slash == std::string::npos) break;
      length = slash + 1;
    }
  }

  TextSet strings_;
  size_t fresh_ = 0;  // texts the last Try added
  std::set<std::string, PluginFolderLess> folders_;
  size_t fresh_folders_ = 0;  // folders the last Try added
  std::unordered_set<int32_t> seen_ids_;
  std::deque<std::string> ids_;  // the texts of tune numbers, which no song holds
  size_t songs_ = 0, tracks_ = 0;
  size_t pending_songs_ = 0, pending_tracks_ = 0;
};

}  // namespace

namespace {

// The constants of a data file of every song were no text shared by two
// places: keys, each folder's path and the folders above it, names, and a
// number and a title per track; the positions below the largest table.
// Every part only grows song by song, so the count ends as soon as it is
// above `limit`, with a figure above it.
int64_t UnsharedConstants(const SongTable& songs, int64_t limit) {
  int64_t texts = 7, folders = 0, tracks = 0;
  std::string_view previous;
  for (int32_t i = 0; i < songs.Count(); ++i) {
    if (texts + std::max({folders, static_cast<int64_t>(i), tracks}) > limit) break;
    const std::string_view path = songs.Path(i);
    if (i == 0 || previous != path) {
      const int64_t depth = std::count(path.begin(), path.end(), '/');
      texts += 1 + depth;
      folders += depth;
    }
    previous = path;
    int64_t n = songs.Tracks(i).Count();
    const std::string_view kept = songs.KeptTracks(i);
    if (!kept.empty()) {
      n = 0;
      ForEachDatabaseTrack(kept, [&n](std::string_view, std::string_view) { ++n; });
    }
    texts += 1 + 2 * n;
    tracks = std::max(tracks, n);
    const std::string_view credits = songs.Credits(i);
    if (!credits.empty())
      ForEachBandText(credits, static_cast<int32_t>(n), [&texts](std::string_view) { ++texts; });
  }
  return texts + std::max({folders, static_cast<int64_t>(songs.Count()), tracks});
}

}  // namespace

SongbookFit FitForGameLua(const TSongList& songs, bool exact,
                          const std::vector<std::string_view>* kept) {
  return FitForGameLua(ListTable(songs, kept), exact);
}

SongbookFit FitForGameLua(const SongTable& songs, bool exact) {
  SongbookFit fit;
  const int32_t n = songs.Count();
  if (!exact) {
    const int64_t most = UnsharedConstants(songs, kLuaConstantLimit);
    if (most <= kLuaConstantLimit) return {n, most, most};
  }
  // A run's count ends at the cut, so it meets hardly more texts than the
  // limit; growing the table there would touch its memory twice.
  const size_t expected = exact ? static_cast<size_t>(n)
                                : static_cast<size_t>(kLuaConstantLimit + kLuaConstantLimit / 8);
  LuaConstants k(expected);
  bool cut = false;
  for (int32_t i = 0; i < n;) {
    int32_t end = i + 1;
    const std::string_view folder = songs.Path(i);
    while (end < n && songs.Path(end) == folder) ++end;
    const int64_t after = k.Try(songs, i, end);
    if (!cut && after > kLuaConstantLimit) {
      cut = true;
      fit.songs = i;
      fit.constants = k.Count();
      if (i == 0) {
        // Not even the first folder fits: as many of its songs as do,
        // counted afresh, since the folder's whole try is in.
        k = LuaConstants(expected);
        while (fit.songs < end && k.Try(songs, fit.songs, fit.songs + 1) <= kLuaConstantLimit) {
          k.Keep();
          ++fit.songs;
          fit.constants = k.Count();
        }
        // The rest still counts towards what the whole list would need.
        k.Try(songs, fit.songs, end);
      }
      if (!exact) {
        fit.needed = after;
        return fit;
      }
    }
    k.Keep();
    i = end;
  }
  if (!cut) {
    fit.songs = n;
    fit.constants = k.Count();
  }
  fit.needed = k.Count();
  return fit;
}

}  // namespace tunecairn
