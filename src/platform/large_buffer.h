// Memory for the few large buffers a run fills at once (the cache read
// whole, its records, the table of the game's constants): taken with
// os::AllocateLarge, so that filling tens of megabytes costs a few page
// faults, not thousands. Smaller ones come from the usual heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/os.h"

namespace tunecairn {

inline constexpr size_t kLargeBuffer = size_t{1} << 20;

template <class T>
class LargeAllocator {
 public:
  using value_type = T;
  LargeAllocator() noexcept = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) < kLargeBuffer) return std::allocator<T>().allocate(n);
    void* const block = os::AllocateLarge(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargeBuffer)
      std::allocator<T>().deallocate(p, n);
    else
      os::FreeLarge(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Bytes that are not cleared first: a file is read straight into them.
class LargeBytes {
 public:
  LargeBytes() noexcept = default;
  explicit LargeBytes(size_t size) : data_(LargeAllocator<char>().allocate(size)), size_(size) {}
  ~LargeBytes() { Reset(); }
  LargeBytes(LargeBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeBytes& operator=(LargeBytes&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  char* get() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  void Reset() noexcept {
    if (data_) LargeAllocator<char>().deallocate(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace tunecairn
