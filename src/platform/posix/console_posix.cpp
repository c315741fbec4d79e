#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/os.h"

namespace tunecairn::os {

namespace {

volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_terminate = 0;

void OnSignal(int signal) {
  g_interrupt = 1;
  if (signal == SIGTERM) g_terminate = 1;
}

}  // namespace

void PrepareProcess() noexcept {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 2);
#endif
}

void InstallInterruptHandler() noexcept {
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

bool InterruptPending() noexcept { return g_interrupt != 0; }

void ClearInterrupt() noexcept { g_interrupt = 0; }

bool TerminationRequested() noexcept { return g_terminate != 0; }

void RequestTermination() noexcept {
  g_terminate = 1;
  g_interrupt = 1;
}

namespace {
std::atomic<bool> g_wake{false};
}  // namespace

void WakeWatchers() noexcept { g_wake = true; }

bool TakeWakeRequest() noexcept { return g_wake.exchange(false); }

bool StderrIsTerminal() noexcept { return isatty(2) == 1; }

int64_t MonotonicMs() noexcept {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ReleaseFreeMemory() noexcept {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace tunecairn::os
