// Shared by the folder watchers.
#pragma once

#include <functional>

#include "platform/os.h"

namespace tunecairn::os {

// True once after WakeWatchers was called.
bool TakeWakeRequest() noexcept;

// The polling watcher's pause after a listing that took `cost_ms` of the
// processor: 3 s, or longer for a tree so large that listing it would
// otherwise take more than a thirtieth of the processor's time.
int64_t PollPauseMs(int64_t cost_ms) noexcept;

// What the polling watcher tells the player, once.
constexpr const char* kPollingNote =
    "checking the music folder for changes every 3 seconds instead (less often for a very large "
    "tree).";

// Waits up to `timeout_ms` in short slices, so that Ctrl+C is seen promptly
// without busy waiting. `wait_slice(ms)` waits at most ms for a change and
// says whether one came. False on a pending interrupt or when the time is up.
inline bool WaitInSlices(int timeout_ms, const std::function<bool(int)>& wait_slice) {
  const int64_t end = MonotonicMs() + timeout_ms;
  for (;;) {
    if (InterruptPending()) return false;
    if (TakeWakeRequest()) return true;
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    if (wait_slice(static_cast<int>(left < 200 ? left : 200))) return true;
  }
}

}  // namespace tunecairn::os
