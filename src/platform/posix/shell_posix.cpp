#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os.h"

namespace tunecairn::os {

namespace {

// The fields of this user's line in /etc/passwd (name, home), read
// directly: a statically linked program cannot use the user database
// functions.
bool PasswdEntry(std::string& name, std::string& home) {
  std::ifstream in("/etc/passwd");
  const std::string uid = std::to_string(getuid());
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, ':');) f.push_back(part);
    if (f.size() >= 6 && f[2] == uid) {
      name = f[0];
      home = f[5];
      return true;
    }
  }
  return false;
}

std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  std::string name, home;
  return PasswdEntry(name, home) ? home : std::string();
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

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

const bool kGameRunsInPrefixes = true;

std::string HomeFolder() { return Home(); }

std::string AppDataFolderPath() { return std::string(); }

std::string UserName() {
  for (const char* var : {"USER", "LOGNAME"}) {
    const char* user = std::getenv(var);
    if (user && *user) return user;
  }
  std::string name, home;
  return PasswdEntry(name, home) ? name : std::string();
}

std::string EnvironmentVariable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string PersonalFolderPath() {
  const std::string home = Home();
  const std::string xdg = XdgDocuments(home);
  if (!xdg.empty()) return WithSlash(xdg);
  return home.empty() ? std::string() : home + "/Documents/";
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
