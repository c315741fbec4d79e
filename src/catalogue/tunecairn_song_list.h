// An ordered list of songs that owns them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/owning_list.h"
#include "catalogue/song_table.h"
#include "catalogue/tunecairn_song.h"
#include "platform/os.h"

namespace tunecairn {

struct TSearchRec;

// The reason of a folder that a scan could not list, before the system's.
inline constexpr std::string_view kCannotBeListed = "the folder cannot be listed: ";

// An entry below the music folder that a scan left out, and why.
struct LeftOutEntry {
  std::string path;    // relative to the music folder, "/"-separated, beginning with "/"
  std::string reason;  // for the player
};

class TSongList : public OwningList<TSong> {
 public:
  // How often one folder is listed on ways through links in one scan (its
  // own place does not count; a folder below a linked one is on such a way
  // too): enough for a folder shared through a few links, few
  // enough that a web of links costs work in proportion to the real
  // folders. Further ways to it are left out and noted.
  static constexpr int kFolderVisits = 4;

  // Every tune file (".abc" or ".txt", any case) in `music_dir` and below,
  // sorted by CompareSongs. A folder that cannot be listed contributes
  // nothing and, like every entry whose name cannot be used, is noted in
  // LeftOut; a missing `music_dir` gives an empty list.
  // With `threads` above 1 the folders are listed on that many threads; the
  // list, its order and LeftOut are the same as with one.
  static std::unique_ptr<TSongList> CreateByScan(const std::string& music_dir, int threads = 1);

  // The songs stored in the local database at `path`, in file order; an empty
  // list when no such file exists. Records that cannot be songs are skipped.
  // Throws EInOutError when the file exists but cannot be read.
  static std::unique_ptr<TSongList> CreateFromDatabase(const std::string& path);

  int32_t Add(std::unique_ptr<TSong> song);
  void Clear() noexcept;
  // Puts `song` in place `index`, freeing the one there; a null song leaves
  // the place empty. Only for a list that is not searched meanwhile; places
  // apart may be filled from several threads at once.
  void Put(int32_t index, std::unique_ptr<TSong> song);
  // The song at `index`, or null where the place is empty.
  TSong* Held(int32_t index) const;

  // Position of the first song with the same FileName and FilePath (exact,
  // byte for byte), or -1. Served from a hash index that is rebuilt after the
  // list changes, so a run of lookups is linear. A song's location must not
  // be changed once it is in a list that is being searched.
  int32_t IndexOfLocation(const TSong& song) const;

  // True for the names of tune files: ".abc" or ".txt" in any letter case.
  static bool IsTuneFile(const std::string& name) noexcept;

  // The order of songs: FilePath upper-cased (two folders differing in
  // letter case only told apart by their bytes: CompareFolders), then
  // FileName upper-cased, compared as unsigned bytes. -1, 0 or 1.
  static int CompareSongs(const TSong& a, const TSong& b) noexcept;

  void Sort();

  // The folders of the "Directories" table of the first `songs` songs (all
  // when negative), in the order they are written.
  std::vector<std::string> PluginFolders(int32_t songs = -1) const;

  // What the scan that made the list left out, in the order it was met.
  std::vector<LeftOutEntry> LeftOut;

 private:
  // Open addressing over positions + 1 (0 marks a free slot).
  mutable std::vector<int32_t> index_;
  mutable bool index_valid_ = false;
};

// What a scan found in each folder it walked, kept so that the scan can be
// brought up to date folder by folder (KeptScan).
struct FolderTree {
  struct File {
    uint32_t name_at, name_length;  // in Folder::names
    int32_t size;
    TDateTime time;
  };
  struct Sub {
    std::string name;
    os::FolderId id;
    bool id_known = false;
  };
  struct Folder {
    os::FolderId id;
    bool id_known = false;
    std::vector<Sub> subs;  // the subfolders walked, in listing order
    std::string names;
    std::vector<File> files;          // its tune files, in listing order
    std::vector<LeftOutEntry> notes;  // what it left out of its own entries
  };
  std::map<std::string, Folder> folders;  // by FilePath
  // False once a folder was reached through a link: one folder may then
  // stand at several places, and only a whole scan tells them all.
  bool trusted = true;
};

// The tune files a scan found, held compactly (a folder's path once, the
// names in one buffer), so that a run that finds nothing changed makes no
// song for them.
class ScannedFiles {
 public:
  // As TSongList::CreateByScan, sorted the same way. Listing threads the
  // system will not start leave the work to fewer, down to the calling
  // thread alone. Running out of memory raises Error ("not enough memory to
  // list ... tune files in <music_dir>"), once every listing thread has
  // ended. Once `stop` is set, the scan ends within about one folder's
  // listing and gives a result with Stopped() true and nothing else in it.
  // With `tree`, what each folder held is recorded there too (it is
  // emptied first).
  static std::unique_ptr<ScannedFiles> Scan(const std::string& music_dir, int threads = 1,
                                            const std::atomic<bool>* stop = nullptr,
                                            FolderTree* tree = nullptr);
  // The scan that `tree` records (of a tree without links), as Scan gives it.
  static std::unique_ptr<ScannedFiles> FromTree(const FolderTree& tree);
  // Lists `folder` (a folder below `music_dir`, or it, of identity `id`)
  // into `tree`, replacing its record; with `list_only` its subfolders are
  // recorded but not walked, else the records below it are made too.
  static void WalkInto(const std::string& music_dir, const std::string& folder,
                       const os::FolderId* id, bool list_only, FolderTree& tree);

  // The scan was stopped before it ended: it holds no file.
  bool Stopped() const noexcept { return stopped_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(files_.size()); }
  std::string_view Path(int32_t i) const noexcept { return folders_[At(i).folder].str(); }
  std::string_view Name(int32_t i) const noexcept {
    const File& f = At(i);
    return std::string_view(names_).substr(f.name_at, f.name_length);
  }
  TDateTime Time(int32_t i) const noexcept { return At(i).time; }
  int32_t Size(int32_t i) const noexcept { return At(i).size; }

  // A song per file, without tracks, with the same LeftOut.
  std::unique_ptr<TSongList> Songs() const;
  // The song of file `i`, without tracks; songs of one folder share its path.
  std::unique_ptr<TSong> Song(int32_t i) const;

  // What the scan left out, in the order it was met.
  std::vector<LeftOutEntry> LeftOut;
  // The folders (as FilePaths: "/A/B/") whose listing failed, at its start
  // or partway (a flaky card), in the order met: what a run knew below them
  // is not known to be gone. Each is in LeftOut too, under the same path.
  std::vector<std::string> Unlisted;

  // A file known from elsewhere (the cache) that the listing did not give.
  struct KnownFile {
    std::string_view path, name;
    TDateTime time = 0;
    int32_t size = 0;
  };
  // A copy with `more` added, sorted as a scan is.
  std::unique_ptr<ScannedFiles> With(const std::vector<KnownFile>& more) const;
  // Hidden folders, left out by rule (a name that starts with ".", or the
  // system's hidden attribute): their paths, "/Folk/.old/", sorted.
  std::vector<std::string> HiddenFolders;

 private:
  struct File {
    uint32_t folder, name_at, name_length;
    int32_t size;
    TDateTime time;
  };
  struct ScanState;
  const File& At(int32_t i) const noexcept { return files_[static_cast<size_t>(i)]; }
  const SharedText& PathText(int32_t i) const noexcept { return folders_[At(i).folder]; }
  void ScanFolderBelow(const std::string& root, const std::string& folder, const os::FolderId* id,
                       ScanState& state);
  // Adds tune file `entry` of folder `folder` (folders_ index), and to `kept`
  // when the tree is recorded.
  void AddFile(size_t folder, const TSearchRec& entry, FolderTree::Folder* kept);
  void Sort();

  std::vector<SharedText> folders_;  // FilePaths, shared by the songs made of them
  std::string names_;
  std::vector<File> files_;
  bool stopped_ = false;
};

// The local database of `songs`, written into an open replacement.
void WriteDatabaseRows(const SongTable& songs, os::AtomicFile& file);
// Row `i` of the local database, without its line end; gives where in
// `text` its head (location, time and size) ends.
size_t AppendDatabaseRow(std::string& text, const SongTable& songs, int32_t i, char separator);
// A row's credits (empty: none), appended after its tracks part.
void AppendDatabaseCredits(std::string& text, std::string_view credits);
// The plug-in data file of the first `count` songs (all when negative),
// written into an open replacement.
void WritePluginRows(const SongTable& songs, os::AtomicFile& file, int32_t count = -1);
// The folders of the "Directories" table of the first `count` songs (all
// when negative), in the order they are written.
std::vector<std::string> PluginFolders(const SongTable& songs, int32_t count = -1);

}  // namespace tunecairn
