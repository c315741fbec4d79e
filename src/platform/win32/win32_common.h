// Shared bits of the Win32 layer. Texts are bytes: only the ...A functions
// are called and UNICODE is never defined.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace tunecairn::os {

// Set while an interrupt is pending (manual reset), so that waits can take
// it along with what they wait for.
HANDLE InterruptEvent() noexcept;
// Set by WakeWatchers; a wait that takes it resets it.
HANDLE WakeEvent() noexcept;

// Seconds since 1970 (floor) of a FILETIME.
inline int64_t FileTimeToUnix(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const int64_t since_1601 = static_cast<int64_t>(ticks / 10000000u);
  return since_1601 - 11644473600LL;
}

}  // namespace tunecairn::os
