#include "platform/os.h"
#include "platform/win32/win32_common.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace tunecairn::os {

class Listing {
 public:
  // A plain listing goes through the system's search handle; a walk's
  // through a handle on the folder itself (`folder`), read in large batches.
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  HANDLE folder = INVALID_HANDLE_VALUE;
  uint64_t volume = 0;
  std::unique_ptr<unsigned char[]> batch;
  size_t next = 0;  // offset of the next entry in `batch`; kNone at its end
  ~Listing() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  }
};

namespace {

// Names are listed wide and turned into the code page only when exact: the
// ANSI listing puts "?" or a look-alike letter in place of a character the
// code page lacks, and full-width "Ｔｅｓｔ" would come back as a second
// "Test". Such a name goes by its short name, which opens the same entry.
void Fill(std::wstring_view name, std::wstring_view short_name, uint32_t attributes,
          const FILETIME& written, uint64_t size, RawEntry& entry) {
  entry.unusable.clear();
  entry.id_known = false;
  entry.attributes = attributes;
  if (!ExactAnsi(name, entry.name)) {
    std::string short_ansi;
    if (!short_name.empty() && ExactAnsi(short_name, short_ansi)) {
      entry.name = short_ansi;
    } else {
      // Shown to the player: the name as near as the code page comes.
      const int n = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                        nullptr, 0, nullptr, nullptr);
      entry.name.assign(static_cast<size_t>(n > 0 ? n : 0), '?');
      if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                            entry.name.data(), n, nullptr, nullptr);
      entry.unusable =
          "its name has characters outside the system's code page, and no short name to use "
          "instead";
    }
  } else if (entry.name != "." && entry.name != ".." && !entry.name.empty() &&
             (entry.name.back() == '.' || entry.name.back() == ' ')) {
    entry.unusable = "its name ends in a dot or a blank, which Windows cannot open";
  }
  entry.mtime_unix = FileTimeToUnix(written);
  entry.size = size;
}

void Fill(const WIN32_FIND_DATAW& d, RawEntry& entry) {
  Fill(d.cFileName, d.cAlternateFileName, d.dwFileAttributes, d.ftLastWriteTime,
       (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow, entry);
}

constexpr size_t kNone = static_cast<size_t>(-1);
// Large enough that a folder of a few hundred tunes comes in one call: each
// call is a round trip to the Wine server, and a kernel transition on Windows.
constexpr DWORD kBatchBytes = 64 * 1024;

// Reads the next batch of a walk's listing; 0, or the system's error code.
int ReadBatch(Listing& l, bool first) {
  l.next = 0;
  if (GetFileInformationByHandleEx(l.folder,
                                   first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                   l.batch.get(), kBatchBytes))
    return 0;
  l.next = kNone;
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : ERROR_NO_MORE_FILES;
}

// The walk's next entry from the batch, reading another when it is used up.
int NextInBatch(Listing& l, RawEntry& entry) {
  if (l.next == kNone) {
    const int rc = ReadBatch(l, false);
    if (rc != 0) return rc;
  }
  const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(l.batch.get() + l.next);
  l.next = d->NextEntryOffset != 0 ? l.next + d->NextEntryOffset : kNone;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(d->LastWriteTime.QuadPart);
  written.dwHighDateTime =
      static_cast<DWORD>(static_cast<uint64_t>(d->LastWriteTime.QuadPart) >> 32);
  Fill(std::wstring_view(d->FileName, d->FileNameLength / sizeof(wchar_t)),
       std::wstring_view(d->ShortName, static_cast<size_t>(d->ShortNameLength) / sizeof(wchar_t)),
       d->FileAttributes, written, static_cast<uint64_t>(d->EndOfFile.QuadPart), entry);
  // A link's own index is not its target's; GetFolderId follows it.
  if ((d->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(d->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    entry.id.volume = l.volume;
    entry.id.index = static_cast<uint64_t>(d->FileId.QuadPart);
    entry.id_known = true;
  }
  return 0;
}

}  // namespace

int ListOpen(const std::string& pattern, ListingPtr& out, RawEntry& entry) {
  out.reset();
  ListingPtr l(new Listing);
  // The standard level, for the short names; a large fetch takes a folder
  // in fewer calls.
  l->handle = FindFirstFileExW(WideFromAnsi(pattern).c_str(), FindExInfoStandard, &l->data,
                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (l->handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_FILE_NOT_FOUND;
  }
  Fill(l->data, entry);
  out = std::move(l);
  return 0;
}

int ListOpenWalk(const std::string& folder, const FolderId* self, bool (*)(const std::string&),
                 ListingPtr& out, RawEntry& entry) {
  // One open of the folder gives both its listing, in large batches with
  // every entry's time and size, and (when not known) its volume, which
  // with each entry's index is a subfolder's identity: no open per folder
  // for GetFolderId, nor a query per file.
  out.reset();
  ListingPtr l(new Listing);
  l->folder = CreateFileW(WideFromAnsi(folder).c_str(), FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (l->folder == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A missing folder, not a folder with nothing in it, as the search
    // handle tells it.
    return code == ERROR_FILE_NOT_FOUND || code == 0 ? ERROR_PATH_NOT_FOUND
                                                     : static_cast<int>(code);
  }
  if (self) {
    l->volume = self->volume;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(l->folder, &info)) {
      const DWORD code = GetLastError();
      return code != 0 ? static_cast<int>(code) : ERROR_PATH_NOT_FOUND;
    }
    l->volume = info.dwVolumeSerialNumber;
  }
  l->batch.reset(new unsigned char[kBatchBytes]);
  int rc = ReadBatch(*l, true);
  // A file where a folder was named lists nothing, as the search handle
  // would say.
  if (rc == ERROR_INVALID_PARAMETER) rc = ERROR_DIRECTORY;
  if (rc == 0) rc = NextInBatch(*l, entry);
  if (rc != 0) return rc;
  out = std::move(l);
  return 0;
}

int ListNext(Listing& listing, RawEntry& entry) {
  if (listing.folder != INVALID_HANDLE_VALUE) return NextInBatch(listing, entry);
  if (!FindNextFileW(listing.handle, &listing.data)) {
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_NO_MORE_FILES;
  }
  Fill(listing.data, entry);
  return 0;
}

void ListClose(ListingPtr& listing) noexcept { listing.reset(); }

int ListingThreads(int wanted) noexcept {
  // Wine reads a process's folders one at a time, under one lock (it
  // changes the process's current folder to each), and every hand-over
  // between threads is a switch of cores for its server too: threads that
  // list beside the walk cost more processor time than they save, and
  // where the system keeps the walk and the server on one core they save
  // none. The walk lists alone there.
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine ? 0 : wanted;
}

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

namespace {

// The parts of `path` below its first `root_length` bytes, as listed and
// under their long names (each beginning with a separator); false when the
// long names cannot be had.
bool LongTail(const std::string& path, size_t root_length, std::wstring& listed_tail,
              std::wstring& long_tail) {
  // A name the system made short holds a "~"; without one the path below the
  // root is its long names already. Asked of every song a run names, the
  // system would otherwise search every folder on each path (under Wine a
  // warm run of 20,000 files took 13 s instead of 0.3 s).
  if (path.find('~', std::min(root_length, path.size())) == std::string::npos) return false;
  const std::wstring listed = WideFromAnsi(path);
  std::wstring full(32768, L'\0');
  const DWORD n = GetLongPathNameW(listed.c_str(), full.data(), static_cast<DWORD>(full.size()));
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  // The long path has as many parts as the listed one.
  const size_t parts = static_cast<size_t>(
      std::count(path.begin() + static_cast<std::ptrdiff_t>(std::min(root_length, path.size())),
                 path.end(), '\\'));
  const auto tail = [parts](const std::wstring& p) {
    size_t at = p.size();
    for (size_t k = 0; k < parts && at != std::wstring::npos && at > 0; ++k)
      at = p.find_last_of(L'\\', at - 1);
    return at == std::wstring::npos ? p : p.substr(at);
  };
  listed_tail = tail(listed);
  long_tail = tail(full);
  return true;
}

}  // namespace

bool GoesByShortName(const std::string& path, size_t root_length) {
  std::wstring listed, long_names;
  // Letter case may differ where the path was typed; a short name differs
  // in more than that.
  return LongTail(path, root_length, listed, long_names) &&
         _wcsicmp(long_names.c_str(), listed.c_str()) != 0;
}

std::string LongNameForPlayer(const std::string& path, size_t root_length) {
  std::wstring listed, long_names;
  if (!LongTail(path, root_length, listed, long_names) ||
      _wcsicmp(long_names.c_str(), listed.c_str()) == 0)
    return std::string();
  for (wchar_t& c : long_names)
    if (c == L'\\') c = L'/';
  const int size =
      WideCharToMultiByte(CP_ACP, 0, long_names.data(), static_cast<int>(long_names.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, long_names.data(), static_cast<int>(long_names.size()), out.data(),
                      size, nullptr, nullptr);
  return out;
}

}  // namespace tunecairn::os
