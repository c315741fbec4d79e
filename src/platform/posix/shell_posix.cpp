#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/steam_library.h"
#include "common/tunecairn_utils.h"
#include "platform/os.h"

namespace tunecairn::os {

namespace {

std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string WithSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, with $HOME expanded; "" when unset.
std::string XdgDocuments(const std::string& home) {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  const std::string dir = cfg && *cfg ? cfg : home + "/.config";
  std::istringstream lines(ReadSmallFile(dir + "/user-dirs.dirs"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    return v.empty() || v[0] != '/' ? "" : v;
  }
  return "";
}

std::vector<std::string> SortedSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (DirectoryExists(folder + "/" + n)) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> DocumentsCandidates() {
  const std::string home = Home();
  std::vector<std::string> out;
  auto add = [&out](const std::string& p) {
    const std::string s = WithSlash(p);
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  const std::string xdg = XdgDocuments(home);
  if (!xdg.empty()) add(xdg);
  if (home.empty()) return out;
  add(home + "/Documents");

  static const char* const kSteamRoots[] = {
      "/.local/share/Steam",
      "/.steam/steam",
      "/.steam/debian-installation",
      "/.var/app/com.valvesoftware.Steam/.local/share/Steam",
      "/snap/steam/common/.local/share/Steam",
  };
  const std::string prefix_docs =
      "/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents";
  for (const char* root : kSteamRoots) {
    const std::string r = home + root;
    if (!DirectoryExists(r)) continue;
    add(r + prefix_docs);
    for (std::string lib :
         ParseLibraryFolderPaths(ReadSmallFile(r + "/steamapps/libraryfolders.vdf"))) {
      while (lib.size() > 1 && lib.back() == '/') lib.pop_back();
      add(lib + prefix_docs);
    }
  }
  for (const std::string& game : SortedSubfolders(home + "/Games")) {
    const std::string users = home + "/Games/" + game + "/drive_c/users";
    for (const std::string& user : SortedSubfolders(users)) add(users + "/" + user + "/Documents");
  }
  const char* user = std::getenv("USER");
  std::string name = user && *user ? user : "";
  if (name.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_name) name = pw->pw_name;
  }
  if (!name.empty()) add(home + "/.wine/drive_c/users/" + name + "/Documents");
  return out;
}

std::string PersonalFolderPath() {
  for (const std::string& c : DocumentsCandidates())
    if (DirectoryExists(c + kGameFolderName)) return c;
  return std::string();
}

void Beep() noexcept {
  if (isatty(2)) {
    const char bel = '\a';
    (void)!write(2, &bel, 1);
  }
}

bool OpenUrl(const std::string& url) noexcept {
  if (url.rfind("https://", 0) != 0) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;
  // Started directly, never through a shell; the intermediate child exits at
  // once so that the browser is not left as our zombie.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tunecairn::os
