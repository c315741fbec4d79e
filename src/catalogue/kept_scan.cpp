/*
 * Brings the result of an earlier folder scan up to date from a set of reported changes, so that a
 * whole scan is needed only when they cannot be applied. Update picks the way: hand back the kept
 * scan, let Apply patch the folder tree and rebuild the scan from it, or scan anew and keep the
 * tree for next time. Folder paths in the tree are relative to the music folder and begin and end
 * with "/", which the prefix tests here rely on.
 */
#include "catalogue/kept_scan.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "catalogue/song_order.h"

namespace tunecairn {

namespace {

// One folder name or path, as the system tells them apart.
bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return !os::kCaseSensitiveNames && a.size() == b.size() &&
         CompareUpper(a, b, os::UpperTable()) == 0;
}

bool Below(std::string_view path, std::string_view folder) {
  // The closing "/" of `folder` keeps "/AB/" from counting as below "/A/"; a folder counts as
  // below itself.
  return path.size() >= folder.size() && SameName(path.substr(0, folder.size()), folder);
}

// The folder on disk of FilePath `relative`.
std::string OnDisk(const std::string& music_dir, const std::string& relative) {
  // "/" is the music folder itself; "/A/B/" loses its last "/" and is appended to it with the
  // system's delimiter.
  if (relative.size() <= 1) return music_dir;
  std::string path = relative.substr(0, relative.size() - 1);
  os::ReplaceChar(path, '/', os::kPathDelim);
  return music_dir + path;
}

// "/A/B/" -> "/A/".
std::string ParentOf(const std::string& relative) {
  const size_t at = os::FindLastChar(relative, '/', relative.size() - 1);
  return relative.substr(0, at + 1);
}

// The record of `relative` and every record below it go.
void DropBelow(FolderTree& tree, const std::string& relative) {
  // Sorted keys put the paths sharing a prefix side by side, so erasing stops at the first that
  // differs.
  auto it = tree.folders.lower_bound(relative);
  while (it != tree.folders.end() && it->first.compare(0, relative.size(), relative) == 0)
    it = tree.folders.erase(it);
}

// Shallower folders first, so that a folder is listed before those below it.
struct Shallower {
  bool operator()(const std::string& a, const std::string& b) const {
    // Length stands in for depth, as a parent's path is shorter than any below it; the text breaks
    // ties, or the set would drop one of two equally long paths.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
};

}  // namespace

// False means the changes need a whole scan; the tree may be half patched by then, so Update
// discards it.
bool KeptScan::Apply(const os::FolderChanges& changes) {
  FolderTree& tree = *tree_;
  std::set<std::string, Shallower> pending(changes.listed.begin(), changes.listed.end());
  for (const std::string& w : changes.walked) {
    // The root has no parent whose listing could lead to it.
    if (w.size() <= 1 || w.front() != '/' || w.back() != '/') return false;
    pending.insert(ParentOf(w));
  }
  // Folders walked anew, or gone, in this update: what lies below them is
  // up to date already.
  std::vector<std::string> fresh;
  const auto is_fresh = [&fresh](const std::string& p) {
    return std::any_of(fresh.begin(), fresh.end(),
                       [&p](const std::string& f) { return Below(p, f); });
  };
  const auto named = [&changes](const std::string& p) {
    return std::any_of(changes.walked.begin(), changes.walked.end(),
                       [&p](const std::string& w) { return SameName(p, w); });
  };
  const auto walk = [&](const std::string& relative, const os::FolderId* id) {
    DropBelow(tree, relative);
    ScannedFiles::WalkInto(music_, OnDisk(music_, relative), id, false, tree);
    fresh.push_back(relative);
    return tree.trusted;
  };
  while (!pending.empty()) {
    const std::string asked = *pending.begin();
    pending.erase(pending.begin());
    if (asked.empty() || asked.front() != '/' || asked.back() != '/') return false;
    if (is_fresh(asked)) continue;
    auto it = tree.folders.find(asked);
    if (it == tree.folders.end() && !os::kCaseSensitiveNames)
      it = std::find_if(tree.folders.begin(), tree.folders.end(),
                        [&asked](const auto& f) { return SameName(f.first, asked); });
    // A folder the scan never saw (below one it left out, say): only a
    // whole scan tells what it holds.
    if (it == tree.folders.end()) return false;
    // Copied, because DropBelow erases the record that owns the key.
    const std::string relative = it->first;
    const std::string disk = OnDisk(music_, relative);
    os::FolderId id;
    if (!os::GetFolderId(disk, id)) {
      // Gone: its parent's listing tells what stands there now.
      if (relative == "/") return false;
      DropBelow(tree, relative);
      fresh.push_back(relative);
      // The parent sorts ahead of longer paths still waiting; if it is gone too, this climbs until
      // a folder exists or the root is missing.
      pending.insert(ParentOf(relative));
      continue;
    }
    if (!it->second.id_known || !(it->second.id == id)) {
      // Another folder in its place.
      if (relative == "/" || !walk(relative, &id)) return false;
      continue;
    }
    // The old subfolder list is saved before the new listing replaces it, for the comparison
    // below.
    const FolderTree::Folder before = std::move(it->second);
    ScannedFiles::WalkInto(music_, disk, &id, /*list_only=*/true, tree);
    if (!tree.trusted) return false;
    const std::vector<FolderTree::Sub> subs = tree.folders[relative].subs;
    for (const FolderTree::Sub& old : before.subs)
      if (std::none_of(subs.begin(), subs.end(),
                       [&old](const FolderTree::Sub& s) { return s.name == old.name; })) {
        // Names are compared exactly here, so a folder renamed only in case is dropped and then
        // walked as new.
        DropBelow(tree, relative + old.name + "/");
        fresh.push_back(relative + old.name + "/");
      }
    for (const FolderTree::Sub& sub : subs) {
      const std::string path = relative + sub.name + "/";
      const auto old =
          std::find_if(before.subs.begin(), before.subs.end(),
                       [&sub](const FolderTree::Sub& s) { return s.name == sub.name; });
      // A subfolder's records are kept only if both identities are known and equal; an unknown one
      // costs a walk.
      const bool same = old != before.subs.end() && sub.id_known && old->id_known &&
                        sub.id == old->id && !named(path) && tree.folders.count(path) != 0;
      if (!same && !walk(path, sub.id_known ? &sub.id : nullptr)) return false;
    }
  }
  return true;
}

const ScannedFiles& KeptScan::Update(const std::string& music_dir, const os::FolderChanges& changes,
                                     int threads) {
  partial_ = false;
  try {
    if (scan_ && tree_ && tree_->trusted && music_ == music_dir && !changes.everything) {
      // Nothing changed, so the kept scan still holds.
      if (changes.listed.empty() && changes.walked.empty()) {
        partial_ = true;
        return *scan_;
      }
      if (Apply(changes)) {
        scan_.reset();  // its memory goes before the new one's
        scan_ = ScannedFiles::FromTree(*tree_);
        partial_ = true;
        return *scan_;
      }
    }
    Forget();
    music_ = music_dir;
    tree_ = std::make_unique<FolderTree>();
    scan_ = ScannedFiles::Scan(music_dir, threads, nullptr, tree_.get());
    return *scan_;
  } catch (...) {
    // A failure midway may leave tree and scan out of step; with both gone, the next Update scans
    // everything.
    Forget();
    throw;
  }
}

void KeptScan::Forget() noexcept {
  scan_.reset();
  tree_.reset();
  music_.clear();
}

}  // namespace tunecairn
