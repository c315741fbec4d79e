// tunecairn-cli: the terminal updater. One update run for one account, with
// the same window logic as the window programs, shown on stderr.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tunecairn_globals.h"
#include "common/tunecairn_utils.h"
#include "platform/os.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

struct Options {
  std::string documents;
  bool have_documents = false;
  std::string account;
  bool have_account = false;
  bool exact_times = false;
  bool list_accounts = false;
  bool quiet = false;
};

void PrintHelp() {
  std::printf(
      "Usage: tunecairn-cli [OPTIONS]\n"
      "\n"
      "Brings the Songbook plug-in's data file of a game account up to date with\n"
      "the tune files (.abc, .txt) in the game's Music folder.\n"
      "\n"
      "Options:\n"
      "  --documents DIR   DIR stands for the documents folder: the one that holds\n"
      "                    \"The Lord of the Rings Online\". Without it the game's\n"
      "                    folder is looked for in the usual places.\n"
      "  --account NAME    update account NAME (remembered as the preferred one)\n"
      "                    instead of the preferred account\n"
      "  --exact-times     re-read files whose time differs by one hour (without\n"
      "                    it a daylight-saving shift of exactly one hour is forgiven)\n"
      "  --list-accounts   print the accounts, one a line, and change nothing\n"
      "  --quiet           print nothing on stderr but errors\n"
      "  --help            show this text\n"
      "  --version         show the version\n"
      "\n"
      "Files (in <documents>/The Lord of the Rings Online/PluginData/<account>/AllServers):\n"
      "  SongbookData.plugindata  the data file the Songbook plug-in reads\n"
      "  SongbookData.csv         the local cache; unchanged tune files are not read again\n"
      "  SongbookData.preferred   marks the account chosen last\n"
      "\n"
      "Exit codes: 0 finished, 1 error, 2 usage error, 130 stopped (Ctrl+C).\n");
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "tunecairn-cli: %s\nTry 'tunecairn-cli --help'.\n", message.c_str());
  return kExitUsage;
}

// Returns -1 when the options are fine, else the exit code.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out, bool& flag) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      flag = true;
      return true;
    };
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return kExitOk;
    } else if (a == "--version") {
      std::printf("tunecairn-cli 1.4\n");
      return kExitOk;
    } else if (a == "--documents") {
      if (!value(o.documents, o.have_documents)) return Usage("--documents needs a folder");
    } else if (a == "--account") {
      if (!value(o.account, o.have_account)) return Usage("--account needs a name");
    } else if (a == "--exact-times") {
      o.exact_times = true;
    } else if (a == "--list-accounts") {
      o.list_accounts = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else {
      return Usage("unknown option '" + a + "'");
    }
  }
  return -1;
}

std::string FormatDuration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// The terminal as the window: status texts as lines on stderr, the gauge as
// a progress bar when stderr is a terminal, Ctrl+C as the Stop click.
class TerminalView : public MainView {
 public:
  explicit TerminalView(bool quiet) : quiet_(quiet), bar_(!quiet && os::StderrIsTerminal()) {}

  void Attach(TFormTunecairnMain* form) { form_ = form; }
  bool ErrorShown() const { return error_shown_; }

  void Show(const WindowState& state) override {
    state_ = &state;
    if (state.status != status_) {
      status_ = state.status;
      if (!quiet_ && !status_.empty() && !IsEndMessage(status_)) {
        ClearBar();
        std::fprintf(stderr, "%s\n", status_.c_str());
      }
    }
    if (!state.gauge_visible) ClearBar();
  }

  void ProcessMessages() override {
    if (form_ && os::InterruptPending() && state_ && state_->button_enabled &&
        state_->button_caption == "&Stop") {
      os::ClearInterrupt();
      stopped_by_interrupt_ = true;
      form_->StartStopClicked();
    }
    if (bar_ && state_ && state_->gauge_visible) DrawBar();
  }

  void ShowError(const std::string& message) override {
    ClearBar();
    std::fprintf(stderr, "tunecairn-cli: error: %s\n", message.c_str());
    error_shown_ = true;
  }

  void Beep() override {
    if (!quiet_) os::Beep();
  }
  void OpenInfoPage(const std::string&) override {}
  void Quit() override {}

 private:
  void DrawBar() {
    const int64_t now = os::MonotonicMs();
    if (pass_start_ < 0) pass_start_ = now;
    if (now - last_draw_ < 100 && state_->files_done + 1 < state_->files_total) return;
    last_draw_ = now;
    const int done = state_->files_done + 1;
    const int total = state_->files_total;
    const double secs = static_cast<double>(now - pass_start_) / 1000.0;
    const double rate = secs > 0.05 ? done / secs : 0.0;
    const int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::string eta = rate > 0 ? FormatDuration((total - done) / rate) + " left" : "";
    std::fprintf(stderr, "\r[%s] %d/%d %3d%% %7.0f files/s %s  ", bar.c_str(), done, total,
                 state_->gauge_progress, rate, eta.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  void ClearBar() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%78s\r", "");
    std::fflush(stderr);
    drawn_ = false;
    pass_start_ = -1;
  }

 public:
  bool stopped_by_interrupt_ = false;

 private:
  const bool quiet_;
  const bool bar_;
  TFormTunecairnMain* form_ = nullptr;
  const WindowState* state_ = nullptr;
  std::string status_;
  bool error_shown_ = false;
  bool drawn_ = false;
  int64_t last_draw_ = -1000;
  int64_t pass_start_ = -1;
};

std::string JoinLines(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += "  " + i + "\n";
  return s;
}

int Main(int argc, char** argv) {
  Options o;
  const int parsed = ParseOptions(argc, argv, o);
  if (parsed >= 0) return parsed;

  const std::string game = kGameFolderName;
  if (o.have_documents) {
    SetDocumentsFolder(o.documents);
    const std::string docs = SpecialFolderPath(CSIDL_PERSONAL);
    if (!os::DirectoryExists(docs + game)) {
      std::fprintf(stderr, "tunecairn-cli: error: there is no folder \"%s\" in \"%s\"\n",
                   game.c_str(), o.documents.c_str());
      return kExitError;
    }
  } else {
    const std::string docs = os::PersonalFolderPath();
    if (docs.empty() || !os::DirectoryExists(docs + game)) {
      std::fprintf(stderr,
                   "tunecairn-cli: error: no folder \"%s\" found. Looked in:\n%s"
                   "Name the folder that holds it with --documents DIR.\n",
                   game.c_str(), JoinLines(os::DocumentsCandidates()).c_str());
      return kExitError;
    }
    SetDocumentsFolder(docs);
  }
  if (!o.quiet)
    std::fprintf(stderr, "Game folder: %s%s\n", SpecialFolderPath(CSIDL_PERSONAL).c_str(),
                 game.c_str());

  const std::vector<std::string> accounts =
      TFormTunecairnMain::ListAccounts(PluginDataFolderPath());
  if (o.list_accounts) {
    for (const std::string& a : accounts) std::printf("%s\n", a.c_str());
    return kExitOk;
  }
  int chosen = -1;
  if (o.have_account) {
    for (size_t i = 0; i < accounts.size(); ++i)
      if (accounts[i] == o.account) chosen = static_cast<int>(i);
    if (chosen < 0) {
      std::fprintf(stderr, "tunecairn-cli: no account \"%s\". The accounts are:\n%s",
                   o.account.c_str(),
                   accounts.empty() ? "  (none)\n" : JoinLines(accounts).c_str());
      return kExitUsage;
    }
  }

  os::InstallInterruptHandler();
  TerminalView view(o.quiet);
  TFormTunecairnMain form(view);
  view.Attach(&form);
  form.Create();
  if (chosen >= 0) form.AccountChosen(chosen);
  if (o.exact_times) form.IgnoreToggled(false);
  if (!o.quiet && !o.have_account && !form.Accounts.empty())
    std::fprintf(stderr, "Account: %s\n",
                 form.Accounts[static_cast<size_t>(form.State().selected)].c_str());

  const bool errors_before = view.ErrorShown();
  form.StartStopClicked();
  const std::string& end = form.State().status;
  if (IsEndMessage(end)) {
    std::printf("%s\n", end.c_str());
    std::fflush(stdout);
  }
  if (end == kStoppedMessage) return kExitStopped;
  if (view.ErrorShown() || errors_before || !IsEndMessage(end)) return kExitError;
  return kExitOk;
}

}  // namespace
}  // namespace tunecairn

int main(int argc, char** argv) { return tunecairn::Main(argc, argv); }
