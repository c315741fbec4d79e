#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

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

int64_t ThreadCpuMs() noexcept {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return -1;
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void ReleaseFreeMemory() noexcept {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* AllocateLarge(size_t bytes) noexcept {
  if (bytes == 0 || bytes > SIZE_MAX - kHugePage) return nullptr;
  // Mapped with a huge page to spare and cut to begin on a huge-page
  // boundary, where its whole huge pages can back it; a part of one at its
  // end takes small pages and costs no memory it does not use.
  void* const mapped =
      mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t end = (aligned + bytes + page - 1) & ~(page - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (start + bytes + kHugePage > end)
    munmap(reinterpret_cast<void*>(end), start + bytes + kHugePage - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* block, size_t bytes) noexcept {
  if (block) munmap(block, bytes);
}

}  // namespace tunecairn::os
