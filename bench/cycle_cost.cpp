// Processor time of one watch cycle after a saved tune, paired with a
// one-shot run after a saved tune, both in this one process (so the one-shot
// run is spared its process start: the comparison favours it). Rounds
// alternate which goes first; prints the medians and the median ratio:
//   cycle_cpu_s oneshot_cpu_s cpu_ratio
//
//   cycle_cost ROUNDS DOCUMENTS ACCOUNT TUNE
// TUNE is a tune file below the Music folder whose time each step changes.
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gamefolders/game_folders.h"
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: cycle_cost ROUNDS DOCUMENTS ACCOUNT TUNE\n");
    return 2;
  }
  using namespace tunecairn;
  const int rounds = std::max(1, std::atoi(argv[1]));
  const GameFolder folder = GameFolderAt(argv[2]);
  const std::string account = argv[3], tune = argv[4];
  long stamp = 1700000000;
  const auto save = [&] {  // a player saves the tune again
    struct utimbuf t {};
    t.actime = t.modtime = stamp += 10;
    utime(tune.c_str(), &t);
  };
  WatchInputs watch;
  watch.game_folder = [&folder] { return folder; };
  watch.account = account;
  RunInputs once;
  once.folder = folder;
  once.account = account;
  const auto cycle = [&] { return RunWatchCycle(watch, {}).result.accounts.size() == 1; };
  const auto one_shot = [&] { return RunUpdate(once, {}).end == RunEnd::kFinished; };
  std::vector<double> cycle_cpu, shot_cpu, ratio;
  for (int r = 0; r <= rounds; ++r) {  // round 0 warms up
    double a = 0, b = 0;
    for (int k = 0; k < 2; ++k) {
      const bool cycle_now = (k == 0) == (r % 2 == 0);
      save();
      const double t0 = CpuSeconds();
      if (!(cycle_now ? cycle() : one_shot())) {
        std::fprintf(stderr, "cycle_cost: a run failed\n");
        return 1;
      }
      (cycle_now ? a : b) = CpuSeconds() - t0;
    }
    if (r == 0) continue;
    cycle_cpu.push_back(a);
    shot_cpu.push_back(b);
    ratio.push_back(b > 0 ? a / b : 0);
  }
  std::printf("%.4f %.4f %.3f\n", Median(cycle_cpu), Median(shot_cpu), Median(ratio));
  return 0;
}
