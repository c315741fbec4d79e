// Processor time of a watch cycle after a saved tune, paired with a one-shot
// run after a saved tune, both in this one process (so the one-shot run is
// spared its process start: the comparison favours it). Two kinds of cycle:
// one that lists everything (no kept state), and the watch's own, which keeps
// its scan and takes the folders the system's folder watch names. Rounds
// alternate which goes first; prints the medians and the median ratios:
//   full_cycle_cpu_s kept_cycle_cpu_s oneshot_cpu_s full_ratio kept_ratio delay_s
// delay_s: the median time from a save to the end of the cycle that served
// it, with the watch's own settle time.
//
//   cycle_cost ROUNDS DOCUMENTS ACCOUNT TUNE [WATCH_ACCOUNT] [--band] [--kept-only]
// TUNE is a tune file below the Music folder whose time each step changes.
// The kept cycles serve WATCH_ACCOUNT (default ACCOUNT), as a watch alone
// writes its account's files: with ACCOUNT the other runs write them too,
// and the kept cycle reads its database again each time.
// --band: every run and cycle writes the band edition's fields.
// --kept-only: ROUNDS kept cycles and nothing else (for a profiler).
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/update_run.h"
#include "run/watch.h"

namespace {

double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool kept_only = false, band = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kept-only")
      kept_only = true;
    else if (a == "--band")
      band = true;
    else
      args.push_back(a);
  }
  if (args.size() != 4 && args.size() != 5) {
    std::fprintf(stderr,
                 "usage: cycle_cost ROUNDS DOCUMENTS ACCOUNT TUNE [WATCH_ACCOUNT] [--band] "
                 "[--kept-only]\n");
    return 2;
  }
  using namespace tunecairn;
  const int rounds = std::max(1, std::atoi(args[0].c_str()));
  const GameFolder folder = GameFolderAt(args[1]);
  const std::string account = args[2], tune = args[3];
  long stamp = 1700000000;
  const auto save = [&] {  // a player saves the tune again
    struct utimbuf t {};
    t.actime = t.modtime = stamp += 10;
    utime(tune.c_str(), &t);
  };
  WatchInputs watch;
  watch.game_folder = [&folder] { return folder; };
  watch.account = account;
  if (band) watch.band_fields = [](const GameFolder&) { return true; };
  WatchInputs kept_watch = watch;
  if (args.size() == 5) kept_watch.account = args[4];
  RunInputs once;
  once.folder = folder;
  once.account = account;
  once.band_fields = band;
  const std::unique_ptr<os::FolderWatcher> watcher = os::WatchFolder(folder.music);
  if (!watcher->Note().empty()) std::fprintf(stderr, "cycle_cost: %s\n", watcher->Note().c_str());
  WatchState state;
  const auto full_cycle = [&] { return RunWatchCycle(watch, {}).result.accounts.size() == 1; };
  const auto kept_cycle = [&] {
    // What the watch does once a change has settled: take what the
    // notifications name, then the cycle.
    while (watcher->Wait(1)) {
    }
    state.changes = watcher->TakeChanges();
    const bool ok = RunWatchCycle(kept_watch, {}, &state).result.accounts.size() == 1;
    os::ReleaseFreeMemory();  // as the watch does after each cycle
    return ok;
  };
  const auto one_shot = [&] { return RunUpdate(once, {}).end == RunEnd::kFinished; };
  const std::function<bool()> kinds[] = {full_cycle, kept_cycle, one_shot};
  std::vector<double> cpu[3], full_ratio, kept_ratio;
  kept_cycle();  // the kept scan's first, whole listing
  if (kept_only) {
    for (int r = 0; r < rounds; ++r) {
      save();
      kept_cycle();
    }
    return 0;
  }
  for (int r = 0; r <= rounds; ++r) {  // round 0 warms up
    double t[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const int kind = (k + r) % 3;
      save();
      const double t0 = CpuSeconds();
      if (!kinds[kind]()) {
        std::fprintf(stderr, "cycle_cost: a run failed\n");
        return 1;
      }
      t[kind] = CpuSeconds() - t0;
    }
    if (r == 0) continue;
    for (int k = 0; k < 3; ++k) cpu[k].push_back(t[k]);
    full_ratio.push_back(t[2] > 0 ? t[0] / t[2] : 0);
    kept_ratio.push_back(t[2] > 0 ? t[1] / t[2] : 0);
  }

  // The delay from a save to its Songbook, through the watch itself.
  std::mutex mutex;
  std::condition_variable served;
  int cycles = 0;
  std::atomic<bool> end{false};
  WatchHooks hooks;
  hooks.end = [&end] { return end.load(); };
  hooks.cycle_end = [&](const WatchCycle&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    ++cycles;
    served.notify_all();
    return true;
  };
  std::thread watching([&] { Watch(kept_watch, {}, hooks); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its watches are set
  std::vector<double> delay;
  for (int r = 0; r < std::min(rounds, 5); ++r) {
    std::unique_lock<std::mutex> lock(mutex);
    const int before = cycles;
    const auto t0 = std::chrono::steady_clock::now();
    save();
    if (!served.wait_for(lock, std::chrono::seconds(60), [&] { return cycles > before; })) break;
    delay.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  end = true;
  watching.join();
  std::printf("%.4f %.4f %.4f %.3f %.3f %.2f\n", Median(cpu[0]), Median(cpu[1]), Median(cpu[2]),
              Median(full_ratio), Median(kept_ratio), delay.empty() ? -1.0 : Median(delay));
  return 0;
}
