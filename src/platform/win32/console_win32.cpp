#include <atomic>

#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

std::atomic<bool> g_interrupt{false};
std::atomic<bool> g_terminate{false};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
    g_interrupt = true;
    if (type == CTRL_CLOSE_EVENT) g_terminate = true;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void PrepareProcess() noexcept {}

void InstallInterruptHandler() noexcept { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptPending() noexcept { return g_interrupt; }

void ClearInterrupt() noexcept { g_interrupt = false; }

bool TerminationRequested() noexcept { return g_terminate; }

bool StderrIsTerminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int64_t MonotonicMs() noexcept { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace tunecairn::os
