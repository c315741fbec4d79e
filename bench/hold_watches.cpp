// Uses up the calling user's folder watches (the system's limit on inotify
// watches), then runs a command with them still held, so that the command
// meets the limit as it would with a library of more folders than the limit.
//
//   hold_watches [--leave N] DIR COMMAND [ARG...]
//
// Every entry below DIR is watched, in as many inotify instances as it takes;
// with --leave, the last N watches are given back before the command starts,
// so that it meets the limit partway.
#include <ftw.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> paths;

int Collect(const char* path, const struct stat*, int, struct FTW*) {
  paths.emplace_back(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long leave = 0;
  if (argc > 2 && std::strcmp(argv[1], "--leave") == 0) {
    leave = std::strtol(argv[2], nullptr, 10);
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: hold_watches [--leave N] DIR COMMAND [ARG...]\n");
    return 2;
  }
  if (nftw(argv[1], Collect, 64, FTW_PHYS) != 0 || paths.empty()) {
    std::fprintf(stderr, "hold_watches: cannot walk %s\n", argv[1]);
    return 2;
  }
  long held = 0;
  std::vector<std::pair<int, int>> last;  // (instance, watch), the latest at the end
  for (;;) {
    // Left open on purpose: the command inherits them.
    const int fd = inotify_init1(0);
    if (fd < 0) {
      std::fprintf(stderr, "hold_watches: %ld watches held, then no inotify instance: %s\n", held,
                   std::strerror(errno));
      return 2;
    }
    for (const std::string& p : paths) {
      const int wd = inotify_add_watch(fd, p.c_str(), IN_MODIFY);
      if (wd >= 0) {
        ++held;
        last.emplace_back(fd, wd);
        if (last.size() > static_cast<size_t>(leave)) last.erase(last.begin());
      } else if (errno == ENOSPC) {
        for (const auto& [f, w] : last) inotify_rm_watch(f, w);
        held -= static_cast<long>(last.size());
        // The system counts watches given back a moment later, more so on a
        // busy machine.
        if (!last.empty()) sleep(2);
        std::fprintf(stderr, "hold_watches: %ld watches held; the limit is reached\n", held);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "hold_watches: cannot run %s: %s\n", argv[2], std::strerror(errno));
        return 2;
      }
    }
  }
}
