#include <atomic>

#include "platform/os.h"
#include "platform/watch_common.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

std::atomic<bool> g_interrupt{false};
std::atomic<bool> g_terminate{false};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
    g_interrupt = true;
    if (type == CTRL_CLOSE_EVENT) g_terminate = true;
    SetEvent(InterruptEvent());
    return TRUE;
  }
  return FALSE;
}

}  // namespace

HANDLE InterruptEvent() noexcept {
  // Manual reset: it stays set while the interrupt is pending.
  static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

HANDLE WakeEvent() noexcept {
  static const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void PrepareProcess() noexcept {}

void InstallInterruptHandler() noexcept {
  InterruptEvent();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool InterruptPending() noexcept { return g_interrupt; }

void ClearInterrupt() noexcept {
  g_interrupt = false;
  ResetEvent(InterruptEvent());
}

bool TerminationRequested() noexcept { return g_terminate; }

void RequestTermination() noexcept {
  g_terminate = true;
  g_interrupt = true;
  SetEvent(InterruptEvent());
}

void WakeWatchers() noexcept { SetEvent(WakeEvent()); }

bool TakeWakeRequest() noexcept { return WaitForSingleObject(WakeEvent(), 0) == WAIT_OBJECT_0; }

bool StderrIsTerminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int64_t MonotonicMs() noexcept { return static_cast<int64_t>(GetTickCount64()); }

int64_t ThreadCpuMs() noexcept {
  FILETIME made, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &made, &ended, &kernel, &user)) return -1;
  const auto ticks = [](const FILETIME& f) {
    return (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10000;  // 100 ns ticks
}

void ReleaseFreeMemory() noexcept { HeapCompact(GetProcessHeap(), 0); }

// Straight from the system, so that it goes back whole when freed: the
// keeper waits long between runs.
void* AllocateLarge(size_t bytes) noexcept {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* block, size_t) noexcept {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tunecairn::os
