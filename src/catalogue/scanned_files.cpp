// ScannedFiles: the walk of a Music folder tree, and what it gives.
#include "catalogue/tunecairn_song_list.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <optional>

#include "catalogue/find_utc.h"
#include "catalogue/folder_prefetch.h"
#include "catalogue/song_order.h"
#include "common/errors.h"

namespace tunecairn {

std::unique_ptr<TSongList> TSongList::CreateByScan(const std::string& music_dir, int threads) {
  return ScannedFiles::Scan(music_dir, threads)->Songs();
}

struct ScannedFiles::ScanState {
  std::vector<os::FolderId> ancestors;  // a link back to one of these would never end
  std::map<IdKey, int> visits;          // walks of a folder on ways through links
  int through_links = 0;                // links on the way to the folder in hand
  const std::atomic<bool>* stop = nullptr;
  bool stopped = false;
  std::unique_ptr<Prefetch> prefetch;
  FolderTree* tree = nullptr;  // records what each folder held
  bool list_only = false;      // subfolders are recorded, not walked

  bool Stopping() {
    if (stop && stop->load(std::memory_order_relaxed)) stopped = true;
    return stopped;
  }
};

namespace {

// 100000 as "100,000".
std::string Grouped(size_t n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string ShortOfMemory(const std::string& music_dir, size_t found) {
  return "not enough memory to list " +
         (found > 0 ? "more than " + Grouped(found) : std::string("the")) + " tune files in " +
         music_dir;
}

}  // namespace

std::unique_ptr<ScannedFiles> ScannedFiles::Scan(const std::string& music_dir, int threads,
                                                 const std::atomic<bool>* stop, FolderTree* tree) {
  // Made first, for when even the message cannot be made later.
  std::optional<Error> short_of_memory;
  std::unique_ptr<ScannedFiles> files;
  try {
    short_of_memory.emplace(ShortOfMemory(music_dir, 0));
    files = std::make_unique<ScannedFiles>();
    ScanState state;
    state.stop = stop;
    if (tree) *tree = FolderTree();
    state.tree = tree;
    os::FolderId id;
    const bool known = os::GetFolderId(music_dir, id);
    if (known) state.ancestors.push_back(id);
    if (known && threads > 1) {
      state.prefetch = std::make_unique<Prefetch>(music_dir, id, threads, stop);
      if (state.prefetch->Workers() == 0) state.prefetch.reset();
    }
    files->ScanFolderBelow(music_dir, music_dir, known ? &id : nullptr, state);
    state.prefetch.reset();
    if (state.stopped) {
      files = std::make_unique<ScannedFiles>();
      files->stopped_ = true;
      return files;
    }
    files->Sort();
    std::sort(files->HiddenFolders.begin(), files->HiddenFolders.end());
  } catch (const std::bad_alloc&) {
    // The listing threads are joined by now, and what was found is let go
    // before the message is made.
    const size_t found = files ? files->files_.size() : 0;
    files.reset();
    if (!short_of_memory) throw;
    try {
      throw Error(ShortOfMemory(music_dir, found));
    } catch (const std::bad_alloc&) {
      throw *short_of_memory;
    }
  }
  return files;
}

namespace {

// A usable folder left out by rule: a name that starts with ".", or the
// hidden attribute where `exclude` leaves hidden entries out.
bool HiddenFolder(const os::RawEntry& raw, uint32_t exclude) {
  return (raw.attributes & faDirectory) != 0 && raw.unusable.empty() && !raw.name.empty() &&
         raw.name != "." && raw.name != ".." &&
         (raw.name[0] == '.' || (raw.attributes & exclude & faHidden));
}

// A kept folder's files in the scan's order of names, so that a scan made
// of the tree need only put the folders in order.
void SortByName(FolderTree::Folder& kept) {
  const unsigned char* upper = os::UpperTable();
  const std::string_view names = kept.names;
  std::sort(kept.files.begin(), kept.files.end(),
            [&](const FolderTree::File& a, const FolderTree::File& b) {
              const std::string_view x = names.substr(a.name_at, a.name_length),
                                     y = names.substr(b.name_at, b.name_length);
              const int c = CompareUpper(x, y, upper);
              return c != 0 ? c < 0 : x < y;
            });
}

}  // namespace

void ScannedFiles::AddFile(size_t folder, const TSearchRec& entry, FolderTree::Folder* kept) {
  files_.push_back({static_cast<uint32_t>(folder), static_cast<uint32_t>(names_.size()),
                    static_cast<uint32_t>(entry.EntryName.size()), entry.Size,
                    DosDateTimeToDateTime(entry.DosTime)});
  names_ += entry.EntryName;
  if (kept) {
    kept->files.push_back({static_cast<uint32_t>(kept->names.size()),
                           static_cast<uint32_t>(entry.EntryName.size()), entry.Size,
                           files_.back().time});
    kept->names += entry.EntryName;
  }
}

void ScannedFiles::ScanFolderBelow(const std::string& root, const std::string& folder,
                                   const os::FolderId* id, ScanState& state) {
  if (state.Stopping()) return;
  FolderEntries listed;
  const bool prefetched = id && state.prefetch && state.prefetch->Take(*id, listed);
  if (!prefetched) {
    if (state.Stopping()) return;
    listed = ListFolder(folder, id);
  }
  // The folder's FilePath, made once for all its files, at its first use:
  // most folders need it for their first tune only.
  std::string relative;
  const auto rel = [&]() -> const std::string& {
    if (relative.empty()) relative = TSong::RelativeFolder(root, folder);
    return relative;
  };
  FolderTree::Folder* kept = nullptr;
  if (state.tree) {
    kept = &state.tree->folders[rel()];
    *kept = FolderTree::Folder();
    if (id) kept->id = *id;
    kept->id_known = id != nullptr;
  }
  const auto note = [&](const std::string& name, const std::string& reason) {
    LeftOut.push_back({rel() + name, reason});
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
    if (HiddenFolder(raw, exclude)) HiddenFolders.push_back(rel() + raw.name + "/");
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
      if (link && state.tree) state.tree->trusted = false;
      if (known && (link || state.through_links > 0) &&
          ++state.visits[KeyOf(sub_id)] > TSongList::kFolderVisits) {
        note(entry.EntryName + "/", "the folder was reached through links " +
                                        std::to_string(TSongList::kFolderVisits) +
                                        " times already; this way to it is left out");
        continue;
      }
      if (kept) kept->subs.push_back({entry.EntryName, sub_id, known});
      if (state.list_only) continue;
      if (known) state.ancestors.push_back(sub_id);
      if (link) ++state.through_links;
      ScanFolderBelow(root, sub, known ? &sub_id : nullptr, state);
      if (link) --state.through_links;
      if (known) state.ancestors.pop_back();
      if (state.stopped) return;
    } else if (TSongList::IsTuneFile(entry.EntryName)) {
      if (my_folder == SIZE_MAX) {
        my_folder = folders_.size();
        folders_.emplace_back(rel());
      }
      AddFile(my_folder, entry, kept);
    }
  }
  const size_t notes_from = LeftOut.size();
  // An error, at the start or partway, is a folder that cannot be listed;
  // the end is an empty one, or the listing's end.
  const int rc = listed.open_rc != 0 ? listed.open_rc : listed.end_rc;
  if (rc != 0 && !os::ListingEnded(rc)) {
    LeftOut.push_back({rel(), std::string(kCannotBeListed) + os::ErrorText(rc)});
    Unlisted.push_back(rel());
  }
  // Only what the game would have listed: folders and tune files.
  for (const os::RawEntry& e : unusable)
    if ((e.attributes & faDirectory) || TSongList::IsTuneFile(e.name))
      note(e.name + ((e.attributes & faDirectory) ? "/" : ""), e.unusable);
  if (kept) {
    kept->notes.assign(LeftOut.begin() + static_cast<std::ptrdiff_t>(notes_from), LeftOut.end());
    SortByName(*kept);
  }
}

void ScannedFiles::WalkInto(const std::string& music_dir, const std::string& folder,
                            const os::FolderId* id, bool list_only, FolderTree& tree) {
  ScannedFiles scratch;
  ScanState state;
  state.tree = &tree;
  state.list_only = list_only;
  if (id) state.ancestors.push_back(*id);
  scratch.ScanFolderBelow(music_dir, folder, id, state);
}

namespace {

// Adds the files of `path` and of the folders below it, in walk order; the
// left-out entries below a folder come before its own, as in a walk.
void AddFromTree(const FolderTree& tree, const std::string& path,
                 const std::function<void(const std::string&, const FolderTree::Folder&)>& add,
                 std::vector<LeftOutEntry>& left_out, int depth) {
  const auto it = tree.folders.find(path);
  if (it == tree.folders.end() || depth > 4000) return;
  add(path, it->second);
  for (const FolderTree::Sub& sub : it->second.subs)
    AddFromTree(tree, path + sub.name + "/", add, left_out, depth + 1);
  left_out.insert(left_out.end(), it->second.notes.begin(), it->second.notes.end());
}

}  // namespace

std::unique_ptr<ScannedFiles> ScannedFiles::FromTree(const FolderTree& tree) {
  auto files = std::make_unique<ScannedFiles>();
  std::vector<std::pair<std::string_view, const FolderTree::Folder*>> with_files;
  size_t count = 0, bytes = 0;
  AddFromTree(
      tree, "/",
      [&](const std::string& path, const FolderTree::Folder& f) {
        if (f.files.empty()) return;
        with_files.emplace_back(tree.folders.find(path)->first, &f);
        count += f.files.size();
        bytes += f.names.size();
      },
      files->LeftOut, 0);
  // Each folder's files are in order already: only the folders are put in
  // the order Sort gives them (no two folders compare as equal).
  const unsigned char* upper = os::UpperTable();
  std::sort(with_files.begin(), with_files.end(), [upper](const auto& a, const auto& b) {
    return CompareFolders(a.first, b.first, upper) < 0;
  });
  files->files_.reserve(count);
  files->names_.reserve(bytes);
  files->folders_.reserve(with_files.size());
  for (const auto& [path, f] : with_files) {
    const uint32_t folder = static_cast<uint32_t>(files->folders_.size());
    files->folders_.emplace_back(std::string(path));
    // The folder's names whole, in one copy: its files keep their places in it.
    const auto base = static_cast<uint32_t>(files->names_.size());
    files->names_ += f->names;
    for (const FolderTree::File& file : f->files)
      files->files_.push_back(
          {folder, base + file.name_at, file.name_length, file.size, file.time});
  }
  return files;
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
    const std::string_view x = names.substr(a.name_at, a.name_length),
                           y = names.substr(b.name_at, b.name_length);
    // Names differing in letter case only take their bytes' order, so that
    // the same files come out in the same order however they were listed.
    const int c = CompareUpper(x, y, upper);
    return c != 0 ? c < 0 : x < y;
  });
}

std::unique_ptr<ScannedFiles> ScannedFiles::With(const std::vector<KnownFile>& more) const {
  auto files = std::make_unique<ScannedFiles>(*this);
  std::map<std::string_view, uint32_t> folder_of;
  for (size_t f = 0; f < folders_.size(); ++f)
    folder_of.emplace(folders_[f].str(), static_cast<uint32_t>(f));
  for (const KnownFile& k : more) {
    auto at = folder_of.find(k.path);
    if (at == folder_of.end()) {
      files->folders_.emplace_back(std::string(k.path));
      // Keyed by the copy's own text, which stays put while folders_ grows.
      at = folder_of
               .emplace(files->folders_.back().str(),
                        static_cast<uint32_t>(files->folders_.size() - 1))
               .first;
    }
    files->files_.push_back({at->second, static_cast<uint32_t>(files->names_.size()),
                             static_cast<uint32_t>(k.name.size()), k.size, k.time});
    files->names_ += k.name;
  }
  files->Sort();
  return files;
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

}  // namespace tunecairn
