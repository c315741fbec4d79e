// An ordered list that owns its items, with checked access by position.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"

namespace tunecairn {

[[noreturn]] inline void ThrowIndexError(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

template <class T>
class OwningList {
 public:
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // Appends at the end and takes ownership; returns the new position.
  int32_t Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  void Clear() noexcept { items_.clear(); }
  void Swap(OwningList& other) noexcept { items_.swap(other.items_); }
  // Item at `index`; throws EListError outside 0..Count-1.
  T& operator[](int32_t index) const {
    if (index < 0 || index >= Count()) ThrowIndexError(index);
    return *items_[static_cast<size_t>(index)];
  }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace tunecairn
