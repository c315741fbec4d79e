#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

class Listing {
 public:
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data{};
  ~Listing() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

namespace {

void Fill(const WIN32_FIND_DATAA& d, RawEntry& entry) {
  entry.name = d.cFileName;
  entry.unusable.clear();
  entry.attributes = d.dwFileAttributes;
  if (entry.name == "." || entry.name == "..") {
    // listed as they are
  } else if (entry.name.find('?') != std::string::npos) {
    // Characters the ANSI code page cannot hold come back as "?", and that
    // name opens nothing. The short name does, and the game plays it.
    if (d.cAlternateFileName[0] != '\0')
      entry.name = d.cAlternateFileName;
    else
      entry.unusable =
          "its name has characters outside the system's code page, and no short name to use "
          "instead";
  } else if (entry.name.back() == '.' || entry.name.back() == ' ') {
    entry.unusable = "its name ends in a dot or a blank, which Windows cannot open";
  }
  entry.mtime_unix = FileTimeToUnix(d.ftLastWriteTime);
  entry.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

}  // namespace

int ListOpen(const std::string& pattern, ListingPtr& out, RawEntry& entry) {
  out.reset();
  ListingPtr l(new Listing);
  l->handle = FindFirstFileA(pattern.c_str(), &l->data);
  if (l->handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_FILE_NOT_FOUND;
  }
  Fill(l->data, entry);
  out = std::move(l);
  return 0;
}

int ListOpenWalk(const std::string& folder, const FolderId*, bool (*)(const std::string&),
                 ListingPtr& out, RawEntry& entry) {
  // The system's listing gives every entry's time and size anyway, and no
  // identities.
  return ListOpen(folder + "\\*.*", out, entry);
}

int ListNext(Listing& listing, RawEntry& entry) {
  if (!FindNextFileA(listing.handle, &listing.data)) {
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_NO_MORE_FILES;
  }
  Fill(listing.data, entry);
  return 0;
}

void ListClose(ListingPtr& listing) noexcept { listing.reset(); }

bool ListingEnded(int code) noexcept {
  return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND;
}

void ListingCloser::operator()(Listing* listing) const noexcept { delete listing; }

bool GetFolderId(const std::string& path, FolderId& id) noexcept {
  // Opening the folder itself follows junctions and symbolic links, so a
  // link and its target give the same identity.
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace tunecairn::os
