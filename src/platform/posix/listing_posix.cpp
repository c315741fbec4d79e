#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os.h"

namespace tunecairn::os {

class Listing {
 public:
  DIR* dir = nullptr;
  ~Listing() {
    if (dir) closedir(dir);
  }
};

namespace {

// Names that cannot exist on Windows and that would break out of the quotes
// of both data files.
bool IsUnsafeName(const char* name) noexcept {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p < 32 || *p == '"' || *p == '\\') return true;
  return false;
}

// Fills `entry` from the next usable directory entry. Links are followed;
// broken links and anything that is neither a file nor a folder (a FIFO
// named "x.abc" would hang the reader) are left out.
int ReadEntry(Listing& l, RawEntry& entry) {
  for (;;) {
    errno = 0;
    const dirent* d = readdir(l.dir);
    if (!d) return errno != 0 ? errno : ENOENT;
    struct stat st;
    if (fstatat(dirfd(l.dir), d->d_name, &st, 0) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    entry.name = d->d_name;
    entry.unusable.clear();
    if (IsUnsafeName(d->d_name))
      entry.unusable =
          "its name holds a character the data files cannot hold (a double quote, a backslash "
          "or a control character)";
    entry.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    struct stat own;
    if (d->d_type == DT_LNK ||
        (d->d_type == DT_UNKNOWN &&
         fstatat(dirfd(l.dir), d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode)))
      entry.attributes |= kAttrLink;
    entry.mtime_unix = static_cast<int64_t>(st.st_mtim.tv_sec);
    entry.size = static_cast<uint64_t>(st.st_size);
    return 0;
  }
}

}  // namespace

int ListOpen(const std::string& pattern, ListingPtr& out, RawEntry& entry) {
  out.reset();
  // Every caller asks for all entries; the wildcard part is not needed here.
  const size_t slash = pattern.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash);
  if (folder.empty()) folder = "/";
  ListingPtr l(new Listing);
  l->dir = opendir(folder.c_str());
  if (!l->dir) return errno != 0 ? errno : ENOENT;
  const int rc = ReadEntry(*l, entry);
  if (rc != 0) return rc;
  out = std::move(l);
  return 0;
}

int ListNext(Listing& listing, RawEntry& entry) { return ReadEntry(listing, entry); }

void ListClose(ListingPtr& listing) noexcept { listing.reset(); }

bool ListingEnded(int code) noexcept { return code == ENOENT; }

void ListingCloser::operator()(Listing* listing) const noexcept { delete listing; }

bool GetFolderId(const std::string& path, FolderId& id) noexcept {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace tunecairn::os
