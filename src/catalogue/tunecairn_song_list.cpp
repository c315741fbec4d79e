#include "catalogue/tunecairn_song_list.h"

#include <algorithm>
#include <unordered_map>

#include "catalogue/location_index.h"
#include "catalogue/song_order.h"

namespace tunecairn {

bool TSongList::IsTuneFile(const std::string& name) noexcept {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  const unsigned char* upper = os::UpperTable();
  char ext[4];
  for (int i = 0; i < 4; ++i)
    ext[i] =
        static_cast<char>(upper[static_cast<unsigned char>(name[dot + static_cast<size_t>(i)])]);
  return std::string_view(ext, 4) == ".ABC" || std::string_view(ext, 4) == ".TXT";
}

size_t LocationHash(std::string_view path, std::string_view name) noexcept {
  const size_t h = std::hash<std::string_view>()(path);
  return h ^ (std::hash<std::string_view>()(name) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

int32_t TSongList::Add(std::unique_ptr<TSong> song) {
  index_valid_ = false;
  return OwningList<TSong>::Add(std::move(song));
}

void TSongList::Put(int32_t index, std::unique_ptr<TSong> song) {
  if (index < 0 || index >= Count()) ThrowIndexError(index);
  items_[static_cast<size_t>(index)] = std::move(song);
}

TSong* TSongList::Held(int32_t index) const {
  if (index < 0 || index >= Count()) ThrowIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

void TSongList::Clear() noexcept {
  index_valid_ = false;
  index_.clear();
  OwningList<TSong>::Clear();
}

int32_t TSongList::IndexOfLocation(const TSong& song) const {
  const auto at = [this](size_t i) {
    const TSong& s = *items_[i];
    return std::pair<std::string_view, std::string_view>(s.FilePath.str(), s.FileName);
  };
  if (!index_valid_) {
    BuildLocationIndex(index_, items_.size(), at);
    index_valid_ = true;
  }
  return FindLocation(index_, song.FilePath.str(), song.FileName, at);
}

int TSongList::CompareSongs(const TSong& a, const TSong& b) noexcept {
  const unsigned char* upper = os::UpperTable();
  const int by_path = CompareFolders(a.FilePath.str(), b.FilePath.str(), upper);
  return by_path != 0 ? by_path : CompareUpper(a.FileName, b.FileName, upper);
}

void TSongList::Sort() {
  index_valid_ = false;
  // Folders decide first, and a list holds far fewer folders than songs:
  // rank the distinct folders once, then sort the songs by (rank, name).
  // Folders that compare equal share a rank, so the order is CompareSongs'.
  const unsigned char* upper = os::UpperTable();
  std::vector<const std::string*> folders;
  std::vector<size_t> folder_of(items_.size());
  {
    std::unordered_map<std::string_view, size_t> seen;
    for (size_t i = 0; i < items_.size(); ++i) {
      const std::string& path = items_[i]->FilePath;
      if (i > 0 && items_[i - 1]->FilePath == path) {
        folder_of[i] = folder_of[i - 1];
        continue;
      }
      const auto [it, added] = seen.emplace(path, folders.size());
      if (added) folders.push_back(&path);
      folder_of[i] = it->second;
    }
  }
  const std::vector<size_t> rank = RankFolders(
      folders.size(), [&](size_t f) -> std::string_view { return *folders[f]; }, upper);
  std::vector<std::pair<size_t, std::unique_ptr<TSong>>> keyed(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) keyed[i] = {rank[folder_of[i]], std::move(items_[i])};
  std::sort(keyed.begin(), keyed.end(), [upper](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // As ScannedFiles: names differing in case only in their bytes' order.
    const int c = CompareUpper(a.second->FileName, b.second->FileName, upper);
    return c != 0 ? c < 0 : std::string_view(a.second->FileName) < b.second->FileName;
  });
  for (size_t i = 0; i < items_.size(); ++i) items_[i] = std::move(keyed[i].second);
}

}  // namespace tunecairn
