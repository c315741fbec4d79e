// The user service of systemd, switched with systemctl --user. The program
// is started directly (no shell); its messages are passed on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/os.h"

extern char** environ;

namespace tunecairn::os {

namespace {

struct Outcome {
  bool started = false;
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

Outcome Systemctl(const std::vector<std::string>& args) {
  Outcome out;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return out;
  std::vector<std::string> all = {"systemctl", "--user"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc == 0) {
    out.started = true;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0 && out.output.size() < 65536) out.output.append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipe_fds[0]);
  while (!out.output.empty() && (out.output.back() == '\n' || out.output.back() == ' '))
    out.output.pop_back();
  return out;
}

std::string ByHand(const SessionStart& what) {
  return "have your desktop run \"" + what.by_hand +
         "\" when you log in (in its autostart settings)";
}

// systemctl's lines as one, for a message that is one line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\n')
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += "; ";
  }
  return out;
}

std::string Said(const Outcome& o) {
  return o.output.empty() ? std::string() : ": " + OneLine(o.output);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string cwd(4096, '\0');
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  // "./" and doubled slashes say nothing; ".." stays for the system to
  // follow, past symbolic links as it would have.
  std::string out = cwd == "/" ? std::string() : cwd;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out += "/" + part;
    start = end + 1;
  }
  if (out.empty()) out = "/";
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

bool SessionStartOn(const SessionStart& what) noexcept {
  try {
    const Outcome o = Systemctl({"is-enabled", "--quiet", what.service + ".service"});
    return o.started && o.exit_code == 0;
  } catch (...) {
    return false;
  }
}

// Enabling (the link that starts it at log-in) and starting are two steps:
// systemctl makes the link without the user's service manager, which is not
// reachable everywhere (a terminal opened by su, a container), and the link
// alone does what was asked from the next log-in on.
std::string SetSessionStart(const SessionStart& what, bool on) {
  const std::string unit = what.service + ".service";
  const std::string verb = on ? "enable" : "disable";
  const Outcome o = Systemctl({verb, unit});
  if (!o.started)
    throw std::runtime_error("systemctl was not found, so the service " + unit +
                             " cannot be switched; " + ByHand(what));
  if (o.exit_code != 0)
    throw std::runtime_error("systemctl --user " + verb + " " + unit + " failed" + Said(o) +
                             (o.output.empty() || o.output.back() != '.' ? ". " : " ") +
                             "Is the service installed (install.sh) and systemd running for "
                             "your user? Otherwise " +
                             ByHand(what));
  const Outcome now = Systemctl({on ? "start" : "stop", unit});
  if (now.started && now.exit_code == 0)
    return on ? "The service " + unit +
                    " is enabled and started: every account's Songbook is kept up to date, "
                    "also after the next log-in"
              : "The service " + unit + " is stopped and disabled";
  if (on)
    return "The service " + unit +
           " is enabled: it starts at your next log-in and keeps every account's Songbook up "
           "to date from then on.\nIt could not be started now (systemctl --user start" +
           Said(now) + ").\nTo start it now: systemctl --user start " + what.service +
           " (with systemd running for your user), or \"" + what.by_hand + "\" in a terminal.";
  return "The service " + unit +
         " is disabled: it no longer starts at log-in.\nIt could not be stopped now "
         "(systemctl --user stop" +
         Said(now) + ").\nIf it still runs: systemctl --user stop " + what.service;
}

}  // namespace tunecairn::os
