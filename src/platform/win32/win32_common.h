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
#include <string_view>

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

// A function of a system DLL, which is loaded on the first call; nullptr
// when the DLL or the function is missing. Shell32, ole32 and user32 are
// loaded only when needed: loading them costs a terminal run's start more
// than all its other work on a small library.
FARPROC SystemProc(const wchar_t* dll, const char* name) noexcept;
template <class F>
F SystemFunction(const wchar_t* dll, const char* name) noexcept {
  // Through the generic function type, which the warning on casts between
  // function types allows.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(SystemProc(dll, name)));
}

// The wide form of a text in the system's ANSI code page.
std::wstring WideFromAnsi(std::string_view text);
// The ANSI code page form of `wide` when it is exact: converted without
// best fit, no default character used, and converting back gives `wide`
// again. Windows would otherwise hand back a similar name ("Dvorák" for
// "Dvořák") that opens nothing, or another file.
bool ExactAnsi(std::wstring_view wide, std::string& out);
// ExactAnsi of a path that exists, else of its short form.
bool ExactPath(std::wstring_view wide, std::string& out);

}  // namespace tunecairn::os
