#include "catalogue/tunecairn_song_list.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "catalogue/find_utc.h"
#include "catalogue/songbook_fit.h"
#include "database/csv.h"

namespace tunecairn {

namespace {

int CompareUpper(std::string_view a, std::string_view b, const unsigned char* upper) noexcept {
  const size_t n = std::min(a.size(), b.size());
  const bool* lead = os::LeadBytes();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = upper[static_cast<unsigned char>(a[i])];
    const unsigned char y = upper[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
    // The second byte of a two-byte character is no letter: "\x83\x61" and
    // "\x83\x41" are two different characters of code page 932.
    if (lead && lead[static_cast<unsigned char>(a[i])] && i + 1 < n &&
        static_cast<unsigned char>(a[i + 1]) >= 0x40 &&
        static_cast<unsigned char>(b[i + 1]) >= 0x40) {
      ++i;
      if (a[i] != b[i])
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Each folder's place in CompareUpper order, folders that compare equal
// sharing one: songs are sorted by (rank, name), and a list holds far fewer
// folders than songs.
template <class Folder>
std::vector<size_t> RankFolders(size_t count, Folder folder, const unsigned char* upper) {
  std::vector<size_t> by_folder(count);
  for (size_t f = 0; f < count; ++f) by_folder[f] = f;
  std::sort(by_folder.begin(), by_folder.end(),
            [&](size_t a, size_t b) { return CompareUpper(folder(a), folder(b), upper) < 0; });
  std::vector<size_t> rank(count);
  for (size_t r = 0, n = 0; r < count; ++r) {
    if (r > 0 && CompareUpper(folder(by_folder[r - 1]), folder(by_folder[r]), upper) != 0) ++n;
    rank[by_folder[r]] = n;
  }
  return rank;
}

}  // namespace

bool TSongList::IsTuneFile(const std::string& name) noexcept {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  const unsigned char* upper = os::UpperTable();
  char ext[4];
  for (int i = 0; i < 4; ++i)
    ext[i] =
        static_cast<char>(upper[static_cast<unsigned char>(name[dot + static_cast<size_t>(i)])]);
  return std::string_view(ext, 4) == ".ABC" || std::string_view(ext, 4) == ".TXT";
}

namespace {

// Writes the buffered text once it is large, so that memory stays flat
// however many songs there are.
void Drain(os::AtomicFile& file, std::string& text, bool force) {
  if (force || text.size() >= (1u << 16)) {
    file.Write(text);
    text.clear();
  }
}

}  // namespace

namespace {

size_t LocationHash(const std::string& path, const std::string& name) noexcept {
  const size_t h = std::hash<std::string_view>()(path);
  return h ^ (std::hash<std::string_view>()(name) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

}  // namespace

int32_t TSongList::Add(std::unique_ptr<TSong> song) {
  index_valid_ = false;
  return OwningList<TSong>::Add(std::move(song));
}

void TSongList::Clear() noexcept {
  index_valid_ = false;
  index_.clear();
  OwningList<TSong>::Clear();
}

void TSongList::RemoveFlagged(const std::vector<uint8_t>& drop) {
  index_valid_ = false;
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i)
    if (i >= drop.size() || !drop[i]) items_[kept++] = std::move(items_[i]);
  items_.resize(kept);
}

int32_t TSongList::IndexOfLocation(const TSong& song) const {
  if (!index_valid_) {
    size_t slots = 16;
    while (slots < items_.size() * 2) slots *= 2;
    index_.assign(slots, 0);
    // Inserting in list order and keeping the first holder of a location
    // answers as a search from the start would.
    for (size_t i = 0; i < items_.size(); ++i) {
      const TSong& s = *items_[i];
      size_t at = LocationHash(s.FilePath, s.FileName) & (slots - 1);
      for (;; at = (at + 1) & (slots - 1)) {
        const int32_t held = index_[at];
        if (held == 0) {
          index_[at] = static_cast<int32_t>(i) + 1;
          break;
        }
        const TSong& h = *items_[static_cast<size_t>(held - 1)];
        if (h.FileName == s.FileName && h.FilePath == s.FilePath) break;
      }
    }
    index_valid_ = true;
  }
  const size_t mask = index_.size() - 1;
  for (size_t at = LocationHash(song.FilePath, song.FileName) & mask;; at = (at + 1) & mask) {
    const int32_t held = index_[at];
    if (held == 0) return -1;
    const TSong& h = *items_[static_cast<size_t>(held - 1)];
    if (h.FileName == song.FileName && h.FilePath == song.FilePath) return held - 1;
  }
}

int TSongList::CompareSongs(const TSong& a, const TSong& b) noexcept {
  const unsigned char* upper = os::UpperTable();
  const int by_path = CompareUpper(a.FilePath.str(), b.FilePath.str(), upper);
  return by_path != 0 ? by_path : CompareUpper(a.FileName, b.FileName, upper);
}

void TSongList::Sort() {
  index_valid_ = false;
  // Folders decide first, and a list holds far fewer folders than songs:
  // rank the distinct folders once, then sort the songs by (rank, name).
  // Folders that compare equal share a rank, so the order is CompareSongs'.
  const unsigned char* upper = os::UpperTable();
  std::vector<const std::string*> folders;
  std::vector<size_t> folder_of(items_.size());
  {
    std::unordered_map<std::string_view, size_t> seen;
    for (size_t i = 0; i < items_.size(); ++i) {
      const std::string& path = items_[i]->FilePath;
      if (i > 0 && items_[i - 1]->FilePath == path) {
        folder_of[i] = folder_of[i - 1];
        continue;
      }
      const auto [it, added] = seen.emplace(path, folders.size());
      if (added) folders.push_back(&path);
      folder_of[i] = it->second;
    }
  }
  const std::vector<size_t> rank = RankFolders(
      folders.size(), [&](size_t f) -> std::string_view { return *folders[f]; }, upper);
  std::vector<std::pair<size_t, std::unique_ptr<TSong>>> keyed(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) keyed[i] = {rank[folder_of[i]], std::move(items_[i])};
  std::sort(keyed.begin(), keyed.end(), [upper](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return CompareUpper(a.second->FileName, b.second->FileName, upper) < 0;
  });
  for (size_t i = 0; i < items_.size(); ++i) items_[i] = std::move(keyed[i].second);
}

std::unique_ptr<TSongList> TSongList::CreateByScan(const std::string& music_dir, int threads) {
  return ScannedFiles::Scan(music_dir, threads)->Songs();
}

namespace {

using IdKey = std::pair<uint64_t, uint64_t>;

IdKey KeyOf(const os::FolderId& id) { return {id.volume, id.index}; }

// A folder's entries as one listing gave them, packed: a whole tree's
// listings are held at once while it is walked.
struct FolderEntries {
  struct Packed {
    uint32_t name_at, name_length, attributes, unusable;  // unusable: 1 + index, or 0
    int64_t mtime_unix;
    uint64_t size;
  };
  int open_rc = 0;  // ListOpen's answer
  int end_rc = 0;   // what ended the listing
  std::string names;
  std::vector<Packed> entries;
  std::vector<std::string> reasons;                  // of the unusable entries
  std::vector<std::pair<size_t, os::FolderId>> ids;  // of the folders among them, when known

  void Add(const os::RawEntry& e) {
    Packed p{static_cast<uint32_t>(names.size()),
             static_cast<uint32_t>(e.name.size()),
             e.attributes,
             0,
             e.mtime_unix,
             e.size};
    if (!e.unusable.empty()) {
      reasons.push_back(e.unusable);
      p.unusable = static_cast<uint32_t>(reasons.size());
    }
    names += e.name;
    entries.push_back(p);
  }
  void Get(size_t at, os::RawEntry& e) const {
    const Packed& p = entries[at];
    e.name.assign(names, p.name_at, p.name_length);
    e.attributes = p.attributes;
    e.mtime_unix = p.mtime_unix;
    e.size = p.size;
    if (p.unusable)
      e.unusable = reasons[p.unusable - 1];
    else
      e.unusable.clear();
  }
};

bool WorthEntering(const os::RawEntry& e) {
  return (e.attributes & faDirectory) && e.unusable.empty() && !e.name.empty() && e.name[0] != '.';
}

// The listing of `folder` (whose identity is `self`, when known), with the
// identity of each folder worth entering. Only tune files' times and sizes
// are asked of the system.
FolderEntries ListFolder(const std::string& folder, const os::FolderId* self) {
  FolderEntries f;
  os::RawEntry e;
  os::ListingPtr listing;
  f.open_rc = os::ListOpenWalk(folder, self, &TSongList::IsTuneFile, listing, e);
  if (f.open_rc != 0) return f;
  do {
    if (WorthEntering(e)) {
      os::FolderId id;
      if (e.id_known)
        f.ids.emplace_back(f.entries.size(), e.id);
      else if (os::GetFolderId(folder + os::kPathDelim + e.name, id))
        f.ids.emplace_back(f.entries.size(), id);
    }
    f.Add(e);
  } while ((f.end_rc = os::ListNext(*listing, e)) == 0);
  f.entries.shrink_to_fit();
  f.names.shrink_to_fit();
  return f;
}

// Lists every real folder below the root once, on several threads, a
// little ahead of the walk that takes the listings in the order one walker
// meets them: folders are listed depth first in that order, so a listing
// waits only briefly to be taken and few are held at once.
class Prefetch {
 public:
  Prefetch(const std::string& root, const os::FolderId& id, int threads) {
    Push(root, id);
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
  }
  ~Prefetch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancel_ = true;
      wake_.notify_all();
    }
    for (std::thread& w : workers_) w.join();
  }
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;

  // The listing of folder `id`, taken out, once it is made; false for a
  // folder not listed here or taken already (a second way to it lists again).
  bool Take(const os::FolderId& id, FolderEntries& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A folder is queued before its parent's listing can be taken, so one
    // not queued now never will be.
    const auto it = done_.find(KeyOf(id));
    if (it == done_.end()) return false;
    awaited_ = &it->second;
    while (it->second.state == kQueued) taken_.wait(lock);
    awaited_ = nullptr;
    if (it->second.state == kTaken) return false;
    out = std::move(*it->second.entries);
    it->second.entries.reset();
    it->second.state = kTaken;
    return true;
  }

 private:
  enum State { kQueued, kListed, kTaken };
  struct Slot {
    State state = kQueued;
    std::unique_ptr<FolderEntries> entries;
  };

  // True when the folder is queued now (it was not met before).
  bool Push(const std::string& path, const os::FolderId& id) {
    // Called with the lock held, or before the workers start.
    if (!done_.emplace(KeyOf(id), Slot()).second) return false;
    queue_.push_back({path, id});
    ++pending_;
    return true;
  }
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (queue_.empty() && pending_ > 0 && !cancel_) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
      }
      if (queue_.empty() || cancel_) return;
      auto [path, id] = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      auto entries = std::make_unique<FolderEntries>(ListFolder(path, &id));
      lock.lock();
      // Pushed last to first, so that the first is listed next, as the walk
      // will want it.
      os::RawEntry e;
      size_t pushed = 0;
      for (auto sub = entries->ids.rbegin(); sub != entries->ids.rend(); ++sub) {
        entries->Get(sub->first, e);
        pushed += Push(path + os::kPathDelim + e.name, sub->second);
      }
      Slot& slot = done_[KeyOf(id)];
      slot.entries = std::move(entries);
      slot.state = kListed;
      --pending_;
      // Wake only whom there is something for: under a virtual machine each
      // needless wake-up costs more than listing a small folder.
      if (pending_ == 0)
        wake_.notify_all();
      else
        for (size_t k = std::min(pushed, idle_); k > 0; --k) wake_.notify_one();
      if (awaited_ == &slot) taken_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;   // work queued, or all done
  std::condition_variable taken_;  // a listing is ready for the walk
  std::vector<std::pair<std::string, os::FolderId>> queue_;
  size_t pending_ = 0;
  size_t idle_ = 0;                // workers waiting for work
  const Slot* awaited_ = nullptr;  // the listing the walk waits for
  bool cancel_ = false;
  std::map<IdKey, Slot> done_;
  std::vector<std::thread> workers_;
};

}  // namespace

struct ScannedFiles::ScanState {
  std::vector<os::FolderId> ancestors;  // a link back to one of these would never end
  std::map<IdKey, int> visits;          // walks of a folder on ways through links
  int through_links = 0;                // links on the way to the folder in hand
  std::unique_ptr<Prefetch> prefetch;
};

std::unique_ptr<ScannedFiles> ScannedFiles::Scan(const std::string& music_dir, int threads) {
  auto files = std::make_unique<ScannedFiles>();
  ScanState state;
  os::FolderId id;
  const bool known = os::GetFolderId(music_dir, id);
  if (known) state.ancestors.push_back(id);
  if (known && threads > 1) state.prefetch = std::make_unique<Prefetch>(music_dir, id, threads);
  files->ScanFolderBelow(music_dir, music_dir, known ? &id : nullptr, state);
  state.prefetch.reset();
  files->Sort();
  return files;
}

void ScannedFiles::ScanFolderBelow(const std::string& root, const std::string& folder,
                                   const os::FolderId* id, ScanState& state) {
  FolderEntries listed;
  const bool prefetched = id && state.prefetch && state.prefetch->Take(*id, listed);
  if (!prefetched) listed = ListFolder(folder, id);
  std::string relative;  // the folder's FilePath, made once for all its files
  const auto note = [&](const std::string& name, const std::string& reason) {
    if (relative.empty()) relative = TSong::RelativeFolder(root, folder);
    LeftOut.push_back({relative + name, reason});
  };
  size_t my_folder = SIZE_MAX;
  const uint32_t exclude = ExcludeMaskFor(faDirectory);
  std::vector<os::RawEntry> unusable;
  TSearchRec entry;
  size_t taken = 0, next_id = 0;
  os::RawEntry raw;
  for (size_t at = 0; at < listed.entries.size(); ++at) {
    listed.Get(at, raw);
    const bool folder_entry = (raw.attributes & faDirectory) != 0;
    // A folder needs room for the pattern of its own listing.
    if (raw.unusable.empty() && raw.name != "." && raw.name != ".." &&
        folder.size() + 1 + raw.name.size() + (folder_entry ? 4 : 0) > os::kLongestPath)
      raw.unusable = os::kPathTooLong;
    if (!TakeEntry(raw, exclude, entry, &unusable)) continue;
    ++taken;
    if (folder_entry) {
      if (entry.EntryName.empty() || entry.EntryName[0] == '.') continue;
      const std::string sub = folder + os::kPathDelim + entry.EntryName;
      os::FolderId sub_id;
      bool known = false;
      while (next_id < listed.ids.size() && listed.ids[next_id].first < at) ++next_id;
      if (next_id < listed.ids.size() && listed.ids[next_id].first == at) {
        sub_id = listed.ids[next_id].second;
        known = true;
      }
      if (known && std::find(state.ancestors.begin(), state.ancestors.end(), sub_id) !=
                       state.ancestors.end())
        continue;
      // Only ways through links count, but every folder walked on such a way
      // does, so a chain of folders with links to each level stays linear.
      // A folder's own place is always listed.
      const bool link = (entry.Attributes & os::kAttrLink) != 0;
      if (known && (link || state.through_links > 0) &&
          ++state.visits[KeyOf(sub_id)] > TSongList::kFolderVisits) {
        note(entry.EntryName + "/", "the folder was reached through links " +
                                        std::to_string(TSongList::kFolderVisits) +
                                        " times already; this way to it is left out");
        continue;
      }
      if (known) state.ancestors.push_back(sub_id);
      if (link) ++state.through_links;
      ScanFolderBelow(root, sub, known ? &sub_id : nullptr, state);
      if (link) --state.through_links;
      if (known) state.ancestors.pop_back();
    } else if (TSongList::IsTuneFile(entry.EntryName)) {
      if (my_folder == SIZE_MAX) {
        if (relative.empty()) relative = TSong::RelativeFolder(root, folder);
        my_folder = folders_.size();
        folders_.emplace_back(relative);
      }
      files_.push_back({static_cast<uint32_t>(my_folder), static_cast<uint32_t>(names_.size()),
                        static_cast<uint32_t>(entry.EntryName.size()), entry.Size,
                        DosDateTimeToDateTime(entry.DosTime)});
      names_ += entry.EntryName;
    }
  }
  // As a listing that met no entry to take reports: an error is a folder
  // that cannot be listed, the end is an empty one.
  const int rc = listed.open_rc != 0 ? listed.open_rc : taken == 0 ? listed.end_rc : 0;
  if (rc != 0 && !os::ListingEnded(rc)) {
    const std::string rel = TSong::RelativeFolder(root, folder);
    LeftOut.push_back({rel, "the folder cannot be listed: " + os::ErrorText(rc)});
  }
  // Only what the game would have listed: folders and tune files.
  for (const os::RawEntry& e : unusable)
    if ((e.attributes & faDirectory) || TSongList::IsTuneFile(e.name))
      note(e.name + ((e.attributes & faDirectory) ? "/" : ""), e.unusable);
}

void ScannedFiles::Sort() {
  // As TSongList::Sort: the same comparisons in the same order give the
  // same order as sorting songs.
  const unsigned char* upper = os::UpperTable();
  const std::vector<size_t> rank = RankFolders(
      folders_.size(), [&](size_t f) -> std::string_view { return folders_[f].str(); }, upper);
  const std::string_view names = names_;
  std::sort(files_.begin(), files_.end(), [&](const File& a, const File& b) {
    if (rank[a.folder] != rank[b.folder]) return rank[a.folder] < rank[b.folder];
    return CompareUpper(names.substr(a.name_at, a.name_length),
                        names.substr(b.name_at, b.name_length), upper) < 0;
  });
}

std::unique_ptr<TSongList> ScannedFiles::Songs() const {
  auto list = std::make_unique<TSongList>();
  for (int32_t i = 0; i < Count(); ++i) list->Add(Song(i));
  list->LeftOut = LeftOut;
  return list;
}

std::unique_ptr<TSong> ScannedFiles::Song(int32_t i) const {
  auto song = std::make_unique<TSong>();
  song->FilePath = PathText(i);
  song->FileName = Name(i);
  song->FileTime = Time(i);
  song->FileSize = Size(i);
  return song;
}

std::unique_ptr<TSongList> TSongList::CreateFromDatabase(const std::string& path) {
  auto list = std::make_unique<TSongList>();
  if (!os::FileExists(path)) return list;
  // A name's blanks at either end stand inside its quotes and are kept, so
  // such a file is found again; older readers trim them and read it again.
  TCSV reader(path, 0, /*keep_quoted_blanks=*/true);
  while (!reader.Eof()) {
    // A record that cannot be a song only means its file is read again; the
    // next completed run writes a clean file.
    if (reader.FieldCount() >= 3) {
      try {
        auto song = TSong::CreateFromRecord(reader);
        // Lines of one folder stand together: let them share its path.
        const int32_t n = list->Count();
        if (n > 0 && (*list)[n - 1].FilePath == song->FilePath)
          song->FilePath = (*list)[n - 1].FilePath;
        list->Add(std::move(song));
      } catch (const EConvertError&) {
      }
    }
    reader.ReadNext();
  }
  return list;
}

void TSongList::SaveDatabase(const std::string& path) const {
  os::AtomicFile file(path);
  WriteDatabaseTo(file);
  file.Commit();
}

void TSongList::WriteDatabaseTo(os::AtomicFile& file,
                                const std::vector<std::string_view>* kept) const {
  WriteDatabaseRows(ListTable(*this, kept), file);
}

std::vector<std::string> TSongList::PluginFolders(int32_t songs) const {
  return tunecairn::PluginFolders(ListTable(*this), songs);
}

void TSongList::WritePluginData(const std::string& path) const {
  os::AtomicFile file(path);
  WritePluginDataTo(file, nullptr, FitForGameLua(*this).songs);
  file.Commit();
}

void TSongList::WritePluginDataTo(os::AtomicFile& file, const std::vector<std::string_view>* kept,
                                  int32_t songs) const {
  WritePluginRows(ListTable(*this, kept), file, songs);
}

void WriteDatabaseRows(const SongTable& songs, os::AtomicFile& file) {
  std::string text;
  const char separator = os::TimeSeparator();
  const int32_t n = songs.Count();
  for (int32_t i = 0; i < n; ++i) {
    TSong::AppendDatabaseHead(text, songs.Path(i), songs.Name(i), songs.Time(i), songs.Size(i),
                              separator);
    const std::string_view kept = songs.KeptTracks(i);
    if (!kept.empty()) {
      text += ';';
      text += kept;
    } else if (songs.Tracks(i).Count() > 0) {
      text += ';';
      songs.Tracks(i).AppendDatabaseText(text);
    }
    text += "\r\n";
    Drain(file, text, false);
  }
  Drain(file, text, true);
}

std::vector<std::string> PluginFolders(const SongTable& songs, int32_t count) {
  std::set<std::string, PluginFolderLess> folders;
  std::string_view previous;
  const int32_t n = count < 0 ? songs.Count() : std::min(songs.Count(), count);
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view path = songs.Path(i);
    // Songs of one folder stand together; their folder chain is added once.
    if (i > 0 && previous == path) continue;
    previous = path;
    std::string p(path);
    for (;;) {
      folders.insert(p);
      if (p == "/" || p.empty()) break;
      const size_t slash = p.size() >= 2 ? p.find_last_of('/', p.size() - 2) : std::string::npos;
      if (slash == std::string::npos) break;
      p.resize(slash + 1);
    }
  }
  return std::vector<std::string>(folders.begin(), folders.end());
}

void WritePluginRows(const SongTable& songs, os::AtomicFile& file, int32_t count) {
  const int32_t n = count < 0 ? songs.Count() : std::min(songs.Count(), count);
  const std::vector<std::string> folders = PluginFolders(songs, n);
  std::string text = "return\r\n{\r\n\t[\"Directories\"] =\r\n\t{\r\n";
  for (size_t i = 0; i < folders.size(); ++i) {
    text += "\t\t[" + std::to_string(i + 1) + "] = \"";
    AppendLuaText(text, folders[i]);
    text += '"';
    text += i + 1 < folders.size() ? ",\r\n" : "\r\n";
    Drain(file, text, false);
  }
  text += "\t},\r\n\t[\"Songs\"] =\r\n\t{\r\n";
  for (int32_t i = 0; i < n; ++i) {
    text += "\t\t[" + std::to_string(i + 1) + "] =\r\n";
    TSong::AppendPluginEntry(text, songs.Path(i), songs.Name(i), songs.KeptTracks(i),
                             songs.Tracks(i), i + 1 < n);
    Drain(file, text, false);
  }
  text += "\t}\r\n}\r\n";
  Drain(file, text, true);
}

int32_t ListTable::Count() const { return songs_.Count(); }
std::string_view ListTable::Path(int32_t i) const { return songs_[i].FilePath.str(); }
std::string_view ListTable::Name(int32_t i) const { return songs_[i].FileName; }
TDateTime ListTable::Time(int32_t i) const { return songs_[i].FileTime; }
int32_t ListTable::Size(int32_t i) const { return songs_[i].FileSize; }
const TTrackList& ListTable::Tracks(int32_t i) const { return songs_[i].Tracks; }

}  // namespace tunecairn
