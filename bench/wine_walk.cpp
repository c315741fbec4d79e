// The least a Windows program must do to see what changed in a tune tree:
// walk it with the system's cheapest listing and take every file's name,
// time and size. Built with mingw-w64 and run under Wine, it is the baseline
// of bench/bench-wine.sh.
//
//   wine_walk.exe FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

unsigned long long files = 0, bytes = 0, newest = 0;

void Walk(const std::wstring& folder) {
  WIN32_FIND_DATAW d;
  const HANDLE h = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &d,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (d.cFileName[0] != L'.') Walk(folder + L"\\" + d.cFileName);
    } else {
      ++files;
      bytes += (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
      const unsigned long long t =
          (static_cast<unsigned long long>(d.ftLastWriteTime.dwHighDateTime) << 32) |
          d.ftLastWriteTime.dwLowDateTime;
      if (t > newest) newest = t;
    }
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wine_walk FOLDER\n");
    return 2;
  }
  Walk(argv[1]);
  std::printf("%llu files, %llu bytes, newest %llu\n", files, bytes, newest);
  return files > 0 ? 0 : 1;
}
