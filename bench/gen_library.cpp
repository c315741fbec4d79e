// Generates a realistic tune library for the benchmarks: a documents folder
// with the game's Music tree and two accounts.
//
//   gen_library DOCS COUNT [SEED] [--credits]
//
// Files of 1-8 KB with one to six tunes each, 20-80 files a folder, folders
// two to four deep, a share of names with blanks and non-ASCII bytes. Also
// writes DOCS/changed.txt: every hundredth tune file, for the "1 % changed"
// case. --credits: most files name a composer and many a transcriber, as
// band libraries do (C:, Z: and %%song-... lines).
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int In(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
};

const char* const kWords[] = {"Reel",  "Jig",    "Air",     "Lament",  "Hornpipe", "Waltz",
                              "March", "Polka",  "Morning", "Evening", "River",    "Hill",
                              "Green", "Silver", "Old",     "Maid",    "Piper",    "Fiddler",
                              "Road",  "Shore",  "Mill",    "Wind",    "Harvest",  "Star"};
const char* const kAccents[] = {"Caf\xc3\xa9",
                                "\xc3\x9c"
                                "ber",
                                "Se\xc3\xb1or", "Fj\xc3\xb6rd"};

std::string Name(Rng& r) {
  std::string n;
  const int words = r.In(1, 3);
  for (int i = 0; i < words; ++i) {
    if (i) n += r.In(0, 3) ? " " : "_";
    n += r.In(0, 19) ? kWords[r.In(0, 23)] : kAccents[r.In(0, 3)];
  }
  return n + " " + std::to_string(r.In(1, 999));
}

void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

std::string Tune(Rng& r, int size, bool credits) {
  std::string t;
  if (credits) {
    if (r.In(0, 3)) t += (r.In(0, 1) ? "%%song-composer " : "C:") + Name(r) + "\r\n";
    if (r.In(0, 1)) t += (r.In(0, 1) ? "%%song-transcriber " : "Z:") + Name(r) + "\r\n";
  }
  const int tunes = r.In(1, 6);
  const char* const bars[] = {"|:d2fd c2ec|defg afge|d2fd c2ec|BABc dAFD:|\r\n",
                              "|GABc dedB|dedB dedB|c2ec B2dB|c2A2 A2BA|\r\n",
                              "% second part\r\n|:g2bg egdg|g2bg ageg:|\r\n"};
  for (int k = 0; k < tunes && static_cast<int>(t.size()) < size; ++k) {
    t += "X:" + std::to_string(k + 1) + "\r\nT:" + Name(r) + "\r\nM:4/4\r\nL:1/8\r\nK:D\r\n";
    const int body = size / tunes;
    const size_t start = t.size();
    while (static_cast<int>(t.size() - start) < body - 60) t += bars[r.In(0, 2)];
  }
  while (static_cast<int>(t.size()) < size) t += "%\r\n";
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bool credits = argc > 3 && std::string(argv[argc - 1]) == "--credits";
  if (credits) --argc;
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_library DOCS COUNT [SEED] [--credits]\n");
    return 2;
  }
  const std::string docs = argv[1];
  const int count = std::atoi(argv[2]);
  Rng r{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 88172645463325252ULL};
  const std::string game = docs + "/The Lord of the Rings Online";
  MakeDirs(game + "/PluginData/Main Account/AllServers");
  MakeDirs(game + "/PluginData/alt/AllServers");
  const std::string music = game + "/Music";
  std::ofstream changed(docs + "/changed.txt");
  int made = 0;
  const time_t base = 1600000000;
  while (made < count) {
    // A few collections at the top, as players keep them, then deeper folders.
    std::string folder = music + "/" + kWords[r.In(0, 7)] + " Collection";
    const int depth = r.In(2, 4);
    for (int d = 1; d < depth; ++d) folder += "/" + Name(r);
    MakeDirs(folder);
    const int files = std::min(r.In(20, 80), count - made);
    for (int f = 0; f < files; ++f, ++made) {
      const std::string path =
          folder + "/" + Name(r) + " " + std::to_string(made) + (r.In(0, 9) ? ".abc" : ".txt");
      std::ofstream out(path, std::ios::binary);
      out << Tune(r, r.In(1024, 8192), credits);
      out.close();
      const struct timeval tv[2] = {{base + made * 60, 0}, {base + made * 60, 0}};
      utimes(path.c_str(), tv);
      if (made % 100 == 0) changed << path << "\n";
    }
  }
  return 0;
}
