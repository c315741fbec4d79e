// A Music folder's scan kept between the cycles of a watch, brought up to
// date by listing again only the folders a folder watcher names.
#pragma once

#include <memory>
#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "platform/os.h"

namespace tunecairn {

class KeptScan {
 public:
  // The scan of `music_dir` as it is now, the same as ScannedFiles::Scan
  // would give: the kept one with the folders `changes` names listed again
  // (and the folders made, removed or renamed in them walked anew), or a
  // whole scan on `threads` when nothing is kept for `music_dir`, `changes`
  // names everything, or the kept scan cannot be trusted (a folder reached
  // through a link; a named folder it never saw). Raises as Scan does, and
  // then keeps nothing. Valid until the next call or Forget.
  const ScannedFiles& Update(const std::string& music_dir, const os::FolderChanges& changes,
                             int threads);
  // Keeps nothing: the next Update scans the whole folder.
  void Forget() noexcept;
  // True when the last Update listed only what changed.
  bool LastWasPartial() const noexcept { return partial_; }

 private:
  // The changes applied to the kept tree; false when only a whole scan
  // can tell (the tree is then no longer to be used).
  bool Apply(const os::FolderChanges& changes);

  std::string music_;
  std::unique_ptr<FolderTree> tree_;
  std::unique_ptr<ScannedFiles> scan_;
  bool partial_ = false;
};

}  // namespace tunecairn
