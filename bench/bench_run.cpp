// Times a command as a whole process: several runs after a warm-up, each
// optionally preceded by an untimed preparation. Prints
//   min_seconds median_seconds max_rss_kb
// The preparation runs through /bin/sh with RUN set to the run's number.
//
//   bench_run RUNS [--prepare 'SHELL COMMAND'] -- COMMAND [ARG ...]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int RunShell(const std::string& cmd, int run) {
  setenv("RUN", std::to_string(run).c_str(), 1);
  return std::system(cmd.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_run RUNS [--prepare CMD] -- COMMAND...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::string prepare;
  int i = 2;
  if (std::strcmp(argv[i], "--prepare") == 0) {
    prepare = argv[i + 1];
    i += 2;
  }
  if (std::strcmp(argv[i], "--") != 0) return 2;
  char** cmd = argv + i + 1;
  std::vector<double> times;
  long max_rss = 0;
  for (int run = 0; run <= runs; ++run) {  // run 0 is the warm-up
    if (!prepare.empty() && RunShell(prepare, run) != 0) {
      std::fprintf(stderr, "bench_run: preparation failed\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      // The command's own output is not part of what is measured.
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execvp(cmd[0], cmd);
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_run: %s failed (status %d)\n", cmd[0], status);
      return 1;
    }
    if (run == 0) continue;
    times.push_back(secs);
    max_rss = std::max(max_rss, usage.ru_maxrss);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.4f %.4f %ld\n", times.front(), times[times.size() / 2], max_rss);
  return 0;
}
