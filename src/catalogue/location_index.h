// One hash index of file locations (folder path and file name, byte for
// byte) over the positions of a list, for the song list and the cache's
// lines alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tunecairn {

size_t LocationHash(std::string_view path, std::string_view name) noexcept;

// `Slots` is a vector of int32_t (open addressing over positions + 1, 0 a
// free slot); `at(i)` gives position i's location as a pair of path and
// name. Positions are inserted in order and the first holder of a location
// keeps it, so a look-up answers as a search from the start would. Returns
// true when a location stands at more than one position.
template <class Slots, class At>
bool BuildLocationIndex(Slots& slots, size_t count, const At& at) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  slots.assign(size, 0);
  bool repeated = false;
  for (size_t i = 0; i < count; ++i) {
    const auto [path, name] = at(i);
    for (size_t s = LocationHash(path, name) & (size - 1);; s = (s + 1) & (size - 1)) {
      const int32_t held = slots[s];
      if (held == 0) {
        slots[s] = static_cast<int32_t>(i) + 1;
        break;
      }
      const auto [held_path, held_name] = at(static_cast<size_t>(held - 1));
      if (held_name == name && held_path == path) {
        repeated = true;
        break;
      }
    }
  }
  return repeated;
}

// The first position of the location in an index BuildLocationIndex made
// with the same `at`, or -1.
template <class Slots, class At>
int32_t FindLocation(const Slots& slots, std::string_view path, std::string_view name,
                     const At& at) {
  const size_t mask = slots.size() - 1;
  for (size_t s = LocationHash(path, name) & mask;; s = (s + 1) & mask) {
    const int32_t held = slots[s];
    if (held == 0) return -1;
    const auto [held_path, held_name] = at(static_cast<size_t>(held - 1));
    if (held_name == name && held_path == path) return held - 1;
  }
}

}  // namespace tunecairn
