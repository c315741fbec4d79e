#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/os.h"

namespace tunecairn::os {

class Listing {
 public:
  DIR* dir = nullptr;
  // A walking listing reads the folder's entries itself, block by block.
  int fd = -1;
  bool walk = false;
  bool self_known = false;
  uint64_t volume = 0;
  bool (*wants_details)(const std::string& name) = nullptr;
  std::unique_ptr<char[]> block;
  size_t at = 0, end = 0;
  ~Listing() {
    if (dir)
      closedir(dir);  // closes `fd` too, where it was made from it
    else if (fd >= 0)
      close(fd);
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

void SetName(RawEntry& entry, const char* name) {
  entry.name = name;
  entry.unusable.clear();
  if (IsUnsafeName(name))
    entry.unusable =
        "its name holds a character the data files cannot hold (a double quote, a backslash "
        "or a control character)";
}

// Fills `entry` from the next directory entry. Links are followed; broken
// links are passed over; anything that is neither a file nor a folder (a
// FIFO named "x.abc" would hang the reader) is marked unusable.
int ReadEntry(Listing& l, RawEntry& entry) {
  for (;;) {
    errno = 0;
    const dirent* d = readdir(l.dir);
    if (!d) return errno != 0 ? errno : ENOENT;
    struct stat st;
    if (fstatat(dirfd(l.dir), d->d_name, &st, 0) != 0) continue;
    SetName(entry, d->d_name);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) entry.unusable = kNotAFile;
    entry.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    struct stat own;
    if (d->d_type == DT_LNK ||
        (d->d_type == DT_UNKNOWN &&
         fstatat(dirfd(l.dir), d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode)))
      entry.attributes |= kAttrLink;
    entry.mtime_unix = static_cast<int64_t>(st.st_mtim.tv_sec);
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.id_known = false;
    return 0;
  }
}

// What a walk needs to know of one entry: kind, last write, size, identity.
struct Facts {
  mode_t type = 0;
  int64_t mtime = 0;
  uint64_t size = 0;
  FolderId id;
};

// One call for an entry's facts; statx asks only for what is used.
bool Examine(int folder_fd, const char* name, bool follow, Facts& f) {
#if defined(__linux__) && defined(STATX_TYPE)
  static std::atomic<bool> without_statx{false};
  if (!without_statx.load(std::memory_order_relaxed)) {
    struct statx sx;
    if (statx(folder_fd, name, (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_MTIME | STATX_SIZE | STATX_INO, &sx) == 0) {
      f.type = static_cast<mode_t>(sx.stx_mode) & S_IFMT;
      f.mtime = static_cast<int64_t>(sx.stx_mtime.tv_sec);
      f.size = static_cast<uint64_t>(sx.stx_size);
      f.id.volume = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
      f.id.index = static_cast<uint64_t>(sx.stx_ino);
      return true;
    }
    if (errno != ENOSYS) return false;
    without_statx.store(true, std::memory_order_relaxed);
  }
#endif
  struct stat st;
  if (fstatat(folder_fd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  f.type = st.st_mode & S_IFMT;
  f.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  f.size = static_cast<uint64_t>(st.st_size);
  f.id.volume = static_cast<uint64_t>(st.st_dev);
  f.id.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

constexpr size_t kBlock = 32 * 1024;

// The next raw entry of a walking listing: 0, ENOENT at the end, or the
// system's error.
int NextRaw(Listing& l, const char*& name, unsigned char& type, uint64_t& inode) {
#ifdef __linux__
  if (l.at >= l.end) {
    const ssize_t n = getdents64(l.fd, l.block.get(), kBlock);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    l.at = 0;
    l.end = static_cast<size_t>(n);
  }
  const auto* d = reinterpret_cast<const struct dirent64*>(l.block.get() + l.at);
  l.at += d->d_reclen;
#else
  errno = 0;
  const dirent* d = readdir(l.dir);
  if (!d) return errno != 0 ? errno : ENOENT;
#endif
  name = d->d_name;
  type = d->d_type;
  inode = static_cast<uint64_t>(d->d_ino);
  return 0;
}

// A walking listing's next entry. Only what a walk uses is asked of the
// system: nothing for a folder (its identity comes from the listing), a
// file's time and size only when wanted, a call per link (followed) and per
// entry whose kind the listing does not give. Anything but a file or a
// folder comes out unusable.
int ReadWalkEntry(Listing& l, RawEntry& entry) {
  for (;;) {
    const char* name = "";
    unsigned char type = DT_UNKNOWN;
    uint64_t inode = 0;
    const int rc = NextRaw(l, name, type, inode);
    if (rc != 0) return rc;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    Facts f;
    bool link = type == DT_LNK;
    if (type == DT_DIR && l.self_known) {
      f.type = S_IFDIR;
      f.id = {l.volume, inode};
    } else if (type == DT_REG) {
      SetName(entry, name);
      if (!l.wants_details || l.wants_details(entry.name)) {
        if (!Examine(l.fd, name, false, f)) continue;
      } else {
        f.type = S_IFREG;
      }
    } else if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) {
      if (!Examine(l.fd, name, false, f)) continue;
      if (f.type == S_IFLNK) {
        link = true;
        if (!Examine(l.fd, name, true, f)) continue;  // a broken link
      }
    }
    if (type != DT_REG) SetName(entry, name);
    if (f.type != S_IFREG && f.type != S_IFDIR) {
      // A FIFO, a socket or a device (or a link to one): named, never read.
      entry.unusable = kNotAFile;
      f.type = S_IFREG;
      link = false;
    }
    const bool folder = f.type == S_IFDIR;
    entry.attributes = (folder ? kAttrDirectory : kAttrArchive) | (link ? kAttrLink : 0);
    entry.mtime_unix = folder ? 0 : f.mtime;
    entry.size = folder ? 0 : f.size;
    entry.id = f.id;
    entry.id_known = folder;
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

int ListOpenWalk(const std::string& folder, const FolderId* self,
                 bool (*wants_details)(const std::string& name), ListingPtr& out, RawEntry& entry) {
  out.reset();
  ListingPtr l(new Listing);
  l->walk = true;
  l->fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (l->fd < 0) return errno != 0 ? errno : ENOENT;
#ifdef __linux__
  l->block.reset(new char[kBlock]);
#else
  l->dir = fdopendir(l->fd);
  if (!l->dir) return errno != 0 ? errno : ENOENT;
  l->fd = dirfd(l->dir);
#endif
  if (self) {
    l->self_known = true;
    l->volume = self->volume;
  }
  l->wants_details = wants_details;
  const int rc = ReadWalkEntry(*l, entry);
  if (rc != 0) return rc;
  out = std::move(l);
  return 0;
}

int ListNext(Listing& listing, RawEntry& entry) {
  return listing.walk ? ReadWalkEntry(listing, entry) : ReadEntry(listing, entry);
}

void ListClose(ListingPtr& listing) noexcept { listing.reset(); }

bool ListingEnded(int code) noexcept { return code == ENOENT; }

void ListingCloser::operator()(Listing* listing) const noexcept { delete listing; }

int ListingThreads(int wanted) noexcept { return wanted; }

bool GetFolderId(const std::string& path, FolderId& id) noexcept {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool GoesByShortName(const std::string&, size_t) { return false; }

std::string LongNameForPlayer(const std::string&, size_t) { return std::string(); }

}  // namespace tunecairn::os
