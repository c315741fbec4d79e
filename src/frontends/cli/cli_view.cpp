// How the terminal prints: texts made safe to show, the progress bar, the
// status lines on stderr.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frontends/cli/cli.h"
#include "platform/os.h"

namespace tunecairn {
namespace cli {
namespace {

std::string FormatDuration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tunecairn-cli: error: %s\n", Printable(message).c_str());
  return kExitError;
}

std::string JoinLines(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += "  " + i + "\n";
  return s;
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", std::localtime(&now));
  return std::string("[") + buf + "] ";
}

TerminalView::TerminalView(bool quiet) : quiet_(quiet), bar_(!quiet && os::StderrIsTerminal()) {}

void TerminalView::Status(const std::string& text) {
  if (quiet_) return;
  ClearBar();
  std::fprintf(stderr, "%s\n", Printable(text).c_str());
}

void TerminalView::Progress(int done, int total, int percent) {
  if (!bar_) return;
  const int64_t now = os::MonotonicMs();
  if (pass_start_ < 0) pass_start_ = now;
  if (now - last_draw_ < 100 && done + 1 < total) return;
  last_draw_ = now;
  const int shown = done + 1;
  const double secs = static_cast<double>(now - pass_start_) / 1000.0;
  const int width = 30;
  const int filled = total > 0 ? shown * width / total : width;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(width, '.');
  // A rate needs a moment of measuring; before that it would read 0.
  std::string speed;
  if (secs >= 0.5) {
    const double rate = shown / secs;
    char buf[64];
    std::snprintf(buf, sizeof buf, " %7.0f files/s %s left", rate,
                  FormatDuration((total - shown) / rate).c_str());
    speed = buf;
  }
  std::fprintf(stderr, "\r[%s] %d/%d %3d%%%s  ", bar.c_str(), shown, total, percent, speed.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalView::ClearBar() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%78s\r", "");
  std::fflush(stderr);
  drawn_ = false;
  pass_start_ = -1;
}

void TerminalView::ShowError(const std::string& message) {
  ClearBar();
  std::fprintf(stderr, "tunecairn-cli: error: %s\n", Printable(message).c_str());
}

void TerminalView::ShowNotice(const std::string& message) {
  if (quiet_) return;
  ClearBar();
  std::fprintf(stderr, "tunecairn-cli: warning: %s\n", Printable(message).c_str());
}

void TerminalView::Beep() {
  if (!quiet_) os::Beep();
}

RunHooks TerminalView::Hooks() {
  RunHooks hooks;
  hooks.status = [this](const std::string& text) { Status(text); };
  hooks.progress = [this](int32_t done, int32_t total) {
    Progress(done, total, ProgressPercent(done, total));
  };
  hooks.pass_end = [this] { ClearBar(); };
  hooks.stop = [] { return os::InterruptPending(); };
  return hooks;
}

}  // namespace cli
}  // namespace tunecairn
