// Times a command as a whole process, paired with a baseline command: each
// round runs both back to back (their order alternating), so that load from
// elsewhere falls on both alike, and the ratio is taken round by round.
// Round 0 is a warm-up and is not counted. Prints one line:
//   min_wall_s wall_s rss_kb cpu_s base_wall_s base_cpu_s base_rss_kb wall_ratio cpu_ratio
// the times and ratios medians over the rounds, the memory the largest
// resident size. Without a baseline the base figures and ratios are 0.
// The preparation runs through /bin/sh with RUN set to the round's number,
// before the round's pair. With --server, the processor time a long-lived
// server process (the Wine server) spends while a command runs counts as
// that command's.
//
//   bench_run ROUNDS [--prepare 'SHELL COMMAND'] [--server PID] -- COMMAND [ARG ...]
//             [--vs BASELINE [ARG ...]]
#include <signal.h>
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

pid_t server = 0;

// The server's processor time so far, in seconds.
double ServerCpu() {
  if (server == 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(server));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // Fields 14 and 15, counted after the command name, which may hold blanks.
  const char* p = std::strrchr(buf, ')');
  unsigned long long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                        &stime) != 2)
    return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Figures {
  double wall = 0, cpu = 0;
  long rss_kb = 0;
};

// Runs `cmd` once; false when it could not run or failed.
bool Time(const std::vector<char*>& cmd, Figures& f) {
  const double server_start = ServerCpu();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The command's own output is not part of what is measured.
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(cmd[0], cmd.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  f.cpu += ServerCpu() - server_start;
  f.rss_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_run: %s failed (status %d)\n", cmd[0], status);
    return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: bench_run ROUNDS [--prepare CMD] [--server PID] -- COMMAND... [--vs BASE...]\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::string prepare;
  int i = 2;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (std::strcmp(argv[i], "--prepare") == 0) {
      prepare = argv[i + 1];
    } else if (std::strcmp(argv[i], "--server") == 0) {
      server = static_cast<pid_t>(std::atoi(argv[i + 1]));
      if (server <= 0 || kill(server, 0) != 0) {
        std::fprintf(stderr, "bench_run: no process %s\n", argv[i + 1]);
        return 2;
      }
    } else {
      break;
    }
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0) {
    std::fprintf(stderr, "bench_run: no command\n");
    return 2;
  }
  std::vector<char*> cmd, base;
  for (++i; i < argc && std::strcmp(argv[i], "--vs") != 0; ++i) cmd.push_back(argv[i]);
  if (i < argc)
    for (++i; i < argc; ++i) base.push_back(argv[i]);
  cmd.push_back(nullptr);
  base.push_back(nullptr);
  const bool paired = base.size() > 1;
  std::vector<double> wall, cpu, base_wall, base_cpu, wall_ratio, cpu_ratio;
  long rss = 0, base_rss = 0;
  for (int run = 0; run <= rounds; ++run) {
    if (!prepare.empty() && RunShell(prepare, run) != 0) {
      std::fprintf(stderr, "bench_run: preparation failed\n");
      return 1;
    }
    Figures a, b;
    // Odd rounds run the baseline first, so neither always goes second.
    if (paired && run % 2 == 1 && !Time(base, b)) return 1;
    if (!Time(cmd, a)) return 1;
    if (paired && run % 2 == 0 && !Time(base, b)) return 1;
    if (run == 0) continue;
    wall.push_back(a.wall);
    cpu.push_back(a.cpu);
    rss = std::max(rss, a.rss_kb);
    if (paired) {
      base_wall.push_back(b.wall);
      base_cpu.push_back(b.cpu);
      base_rss = std::max(base_rss, b.rss_kb);
      wall_ratio.push_back(a.wall / b.wall);
      cpu_ratio.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
    }
  }
  std::printf("%.4f %.4f %ld %.4f %.4f %.4f %ld %.3f %.3f\n",
              *std::min_element(wall.begin(), wall.end()), Median(wall), rss, Median(cpu),
              Median(base_wall), Median(base_cpu), base_rss, Median(wall_ratio), Median(cpu_ratio));
  return 0;
}
