// The order of songs and of scanned files: folder (CompareFolders), then
// upper-cased name, compared as unsigned bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tunecairn {

// -1, 0 or 1: `a` and `b` upper-cased through `upper`, a two-byte
// character's second byte compared as it is.
int CompareUpper(std::string_view a, std::string_view b, const unsigned char* upper) noexcept;

// Folder paths ("/", or "/A/B/") in CompareUpper order, except that two
// folders whose names differ in letter case only (possible where names are
// case-sensitive) are told apart by their bytes, each before anything below
// the other: every folder's songs, with its subfolders', stay together, as
// the plug-in's searches need. Without such twins, CompareUpper's order.
int CompareFolders(std::string_view a, std::string_view b, const unsigned char* upper) noexcept;

// Each folder's place in CompareFolders order: songs are sorted by (rank,
// name), and a list holds far fewer folders than songs.
template <class Folder>
std::vector<size_t> RankFolders(size_t count, Folder folder, const unsigned char* upper) {
  std::vector<size_t> by_folder(count);
  for (size_t f = 0; f < count; ++f) by_folder[f] = f;
  std::sort(by_folder.begin(), by_folder.end(),
            [&](size_t a, size_t b) { return CompareFolders(folder(a), folder(b), upper) < 0; });
  std::vector<size_t> rank(count);
  for (size_t r = 0, n = 0; r < count; ++r) {
    if (r > 0 && CompareFolders(folder(by_folder[r - 1]), folder(by_folder[r]), upper) != 0) ++n;
    rank[by_folder[r]] = n;
  }
  return rank;
}

}  // namespace tunecairn
