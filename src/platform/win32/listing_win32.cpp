#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

class Listing {
 public:
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  ~Listing() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

namespace {

// Names are listed wide and turned into the code page only when exact: the
// ANSI listing puts "?" or a look-alike letter in place of a character the
// code page lacks, and full-width "Ｔｅｓｔ" would come back as a second
// "Test". Such a name goes by its short name, which opens the same entry.
void Fill(const WIN32_FIND_DATAW& d, RawEntry& entry) {
  entry.unusable.clear();
  entry.attributes = d.dwFileAttributes;
  if (!ExactAnsi(d.cFileName, entry.name)) {
    std::string short_name;
    if (d.cAlternateFileName[0] != L'\0' && ExactAnsi(d.cAlternateFileName, short_name)) {
      entry.name = short_name;
    } else {
      // Shown to the player: the name as near as the code page comes.
      const std::wstring_view wide(d.cFileName);
      const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
      entry.name.assign(static_cast<size_t>(n > 0 ? n : 0), '?');
      if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                            entry.name.data(), n, nullptr, nullptr);
      entry.unusable =
          "its name has characters outside the system's code page, and no short name to use "
          "instead";
    }
  } else if (entry.name != "." && entry.name != ".." && !entry.name.empty() &&
             (entry.name.back() == '.' || entry.name.back() == ' ')) {
    entry.unusable = "its name ends in a dot or a blank, which Windows cannot open";
  }
  entry.mtime_unix = FileTimeToUnix(d.ftLastWriteTime);
  entry.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

}  // namespace

int ListOpen(const std::string& pattern, ListingPtr& out, RawEntry& entry) {
  out.reset();
  ListingPtr l(new Listing);
  l->handle = FindFirstFileW(WideFromAnsi(pattern).c_str(), &l->data);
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
  if (!FindNextFileW(listing.handle, &listing.data)) {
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

bool GoesByShortName(const std::string& path) {
  const std::wstring listed = WideFromAnsi(path);
  std::wstring full(32768, L'\0');
  const DWORD n = GetLongPathNameW(listed.c_str(), full.data(), static_cast<DWORD>(full.size()));
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  // Letter case may differ where the path was typed; a short name differs
  // in more than that.
  return _wcsicmp(full.c_str(), listed.c_str()) != 0;
}

}  // namespace tunecairn::os
