// The least a warm run must do, on one thread, as a baseline: list every
// folder below Music, ask each tune file's last-write time and size, and
// compare them with a sorted list of what was there before, read whole from
// a file. Prints how many entries differ.
//   min_walk MUSIC LIST --write   makes the list
//   min_walk MUSIC LIST           compares with it
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsTune(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* ext = name + n - 4;
  return strcasecmp(ext, ".abc") == 0 || strcasecmp(ext, ".txt") == 0;
}

void Walk(int parent, const char* name, const std::string& path, std::vector<std::string>& out) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR) {
      Walk(fd, e->d_name, path + '/' + e->d_name, out);
    } else if (e->d_type == DT_REG && IsTune(e->d_name)) {
      struct stat st;
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      char facts[48];
      std::snprintf(facts, sizeof facts, "\t%lld\t%lld", static_cast<long long>(st.st_mtime),
                    static_cast<long long>(st.st_size));
      out.push_back(path + '/' + e->d_name + facts);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: min_walk MUSIC LIST [--write]\n");
    return 2;
  }
  std::vector<std::string> found;
  Walk(AT_FDCWD, argv[1], "", found);
  std::sort(found.begin(), found.end());
  if (argc > 3 && std::strcmp(argv[3], "--write") == 0) {
    std::ofstream list(argv[2], std::ios::binary);
    for (const std::string& line : found) list << line << '\n';
    return list ? 0 : 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0, differ = 0, k = 0;
  while (at < whole.size()) {
    const size_t end = whole.find('\n', at);
    const size_t stop = end == std::string::npos ? whole.size() : end;
    const std::string_view line(whole.data() + at, stop - at);
    if (k >= found.size() || found[k] != line) ++differ;
    ++k;
    at = stop + 1;
  }
  if (k < found.size()) differ += found.size() - k;
  std::printf("%zu\n", differ);
  return 0;
}
