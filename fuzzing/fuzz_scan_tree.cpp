// The whole scan-and-read on a tree made from the fuzzer's bytes: folders,
// files with their contents, links (loops and webs included), odd names.
// Every plain tune file must be found, under its own path, with exactly the
// tracks a separate, line-by-line reading of its bytes gives; nothing may
// hang or crash.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "scratch.h"

namespace {

using tunecairn::TTrack;

class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool Empty() const { return at_ >= n_; }
  uint8_t Next() { return at_ < n_ ? d_[at_++] : 0; }
  std::string Take(size_t len) {
    std::string s;
    while (len-- > 0 && !Empty()) s += static_cast<char>(Next());
    return s;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

// A name from the fuzzer's bytes: mostly plain, sometimes a character the
// data files cannot hold.
std::string Name(Bytes& b) {
  static const char kChars[] = "abcXYZ019 _-.\"\\";
  std::string s = "n";
  const size_t len = 1 + b.Next() % 6;
  for (size_t i = 0; i < len; ++i) s += kChars[b.Next() % (sizeof kChars - 1)];
  return s;
}

bool Plain(const std::string& path) { return path.find_first_of("\"\\") == std::string::npos; }

// The header rule, written out again from its description: lines end at CR
// LF, CR or LF, the text at a zero byte; after blanks, "X:" or "T:" starts a
// header line, cut at "%".
std::string Expected(const std::string& bytes) {
  std::vector<std::pair<int32_t, std::string>> tunes;
  const std::string text = bytes.substr(0, bytes.find('\0'));
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + i, end - i);
    size_t k = 0;
    while (k < line.size() && static_cast<unsigned char>(line[k]) <= 32) ++k;
    if (k + 1 < line.size() && (line[k] == 'X' || line[k] == 'T') && line[k + 1] == ':') {
      std::string_view rest = line.substr(k + 2);
      rest = rest.substr(0, rest.find('%'));
      if (line[k] == 'X') {
        tunes.emplace_back(tunecairn::StrToIntDef(tunecairn::TrimView(rest), 1), "");
      } else {
        if (tunes.empty()) tunes.emplace_back(1, "");
        TTrack t(tunes.back().first);
        t.SetName(rest);
        tunes.back().second = t.Name;
      }
    }
    if (end >= text.size()) break;
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  if (tunes.empty()) tunes.emplace_back(1, "");
  std::string out;
  for (const auto& [id, name] : tunes) out += std::to_string(id) + ":" + name + "|";
  return out;
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (auto* d = opendir(path.c_str())) {
      while (auto* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
    }
    for (const auto& n : names) RemoveTree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = FuzzScratch("tree");
  RemoveTree(root);
  mkdir(root.c_str(), 0700);
  const std::string music = root + "/Music";
  mkdir(music.c_str(), 0700);
  Bytes b(data, size);
  std::vector<std::string> folders = {""};    // relative, "" is the Music folder
  std::vector<bool> reachable = {true};       // listed without going through a link
  std::map<std::string, std::string> expect;  // relative path -> tracks
  for (int op = 0; op < 40 && !b.Empty(); ++op) {
    const uint8_t kind = b.Next() % 4;
    const size_t parent = b.Next() % folders.size();
    const std::string at = folders[parent] + "/" + Name(b);
    if (kind == 0) {
      if (mkdir((music + at).c_str(), 0700) == 0) {
        folders.push_back(at);
        reachable.push_back(reachable[parent] && Plain(at));
      }
    } else if (kind == 1 || kind == 2) {
      static const char* const kExt[] = {".abc", ".txt", ".ABC", ".mid"};
      const std::string file = at + kExt[b.Next() % 4];
      const std::string bytes = b.Take(b.Next() * 2u);
      if (FILE* f = std::fopen((music + file).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (reachable[parent] && Plain(file) && file.find(".mid") == std::string::npos)
          expect[file];  // its bytes are taken at the end: a later write through a link may change
                         // them
      }
    } else {
      const size_t target = b.Next() % folders.size();
      if (symlink((music + folders[target]).c_str(), (music + at).c_str()) == 0) {
        folders.push_back(at);
        reachable.push_back(false);
      }
    }
  }
  for (auto& [path, tracks] : expect) {
    std::string bytes;
    if (FILE* f = std::fopen((music + path).c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
      std::fclose(f);
    }
    tracks = Expected(bytes);
  }
  // Listed on several threads, the tree must give what one walker gives.
  auto list = tunecairn::TSongList::CreateByScan(music, 1);
  auto parallel = tunecairn::TSongList::CreateByScan(music, 3);
  if (parallel->Count() != list->Count() || parallel->LeftOut.size() != list->LeftOut.size())
    std::abort();
  for (int32_t i = 0; i < list->Count(); ++i)
    if ((*parallel)[i].FilePath != (*list)[i].FilePath ||
        (*parallel)[i].FileName != (*list)[i].FileName)
      std::abort();
  std::map<std::string, std::string> got;
  for (int32_t i = 0; i < list->Count(); ++i) {
    tunecairn::TSong& s = (*list)[i];
    const std::string path = s.FilePath + s.FileName;
    if (!Plain(path)) std::abort();  // a name the data files cannot hold got through
    s.ReadTuneHeaders(music);
    std::string tracks;
    for (int32_t k = 0; k < s.TrackCount(); ++k)
      tracks += std::to_string(s.Tracks[k].Id) + ":" + s.Tracks[k].Name + "|";
    got[path] = tracks;
  }
  for (const auto& [path, tracks] : expect) {
    const auto it = got.find(path);
    if (it == got.end() || it->second != tracks) std::abort();
  }
  RemoveTree(root);
  return 0;
}
