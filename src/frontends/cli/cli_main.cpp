// tunecairn-cli: the terminal updater. One update run for one account, with
// the same window logic as the window programs, shown on stderr.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tunecairn_globals.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/dry_run.h"
#include "run/library_check.h"
#include "run/several_accounts.h"
#include "run/status_texts.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFound = 3;
constexpr int kExitStopped = 130;

struct Options {
  std::string documents;
  bool have_documents = false;
  std::string account;
  bool have_account = false;
  bool exact_times = false;
  bool list_accounts = false;
  bool quiet = false;
  bool all_accounts = false;
  bool watch = false;
  bool dry_run = false;
  bool check = false;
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
      "  --all-accounts    update every account in one pass: one scan, each tune file\n"
      "                    read at most once; prints \"ACCOUNT: end message\" per account\n"
      "  --watch           after the run, keep watching the Music folder and run again\n"
      "                    once changes have settled (2 s); Ctrl+C while waiting ends\n"
      "  --dry-run         change nothing; print what a run would change: \"+\" added,\n"
      "                    \"-\" gone, \"~\" read again with its old and new titles\n"
      "  --check           report what may trouble players in the game (files without\n"
      "                    X: lines, untitled tunes, repeated numbers, names and titles\n"
      "                    that are not plain ASCII or UTF-8, titles the plug-in file\n"
      "                    must change); writes nothing; exit 3 when anything is found\n"
      "  --quiet           print nothing on stderr but errors\n"
      "  --help            show this text\n"
      "  --version         show the version\n"
      "\n"
      "Files (in <documents>/The Lord of the Rings Online/PluginData/<account>/AllServers):\n"
      "  SongbookData.plugindata  the data file the Songbook plug-in reads\n"
      "  SongbookData.csv         the local cache; unchanged tune files are not read again\n"
      "  SongbookData.preferred   marks the account chosen last\n"
      "\n"
      "Exit codes: 0 finished, 1 error, 2 usage error, 3 --check found something,\n"
      "130 stopped (Ctrl+C).\n"
      "\n"
      "Example: keep the Songbook of every account up to date while you play\n"
      "(for instance on a Steam Deck, in a terminal beside the game):\n"
      "  tunecairn-cli --all-accounts --watch\n");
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
    } else if (a == "--all-accounts") {
      o.all_accounts = true;
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--check") {
      o.check = true;
    } else {
      return Usage("unknown option '" + a + "'");
    }
  }
  const int modes = o.list_accounts + o.all_accounts + o.dry_run + o.check;
  if (modes > 1 || (o.watch && (o.dry_run || o.check || o.list_accounts)))
    return Usage(
        "--list-accounts, --all-accounts, --dry-run and --check go alone; --watch goes "
        "with a plain run or with --all-accounts");
  if (o.have_account && (o.all_accounts || o.check || o.list_accounts))
    return Usage("--account goes with a plain run or with --dry-run");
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
      // The end message goes to stdout, once the run has ended.
      if (!status_.empty() && !state.status_is_end_message) Status(status_);
    }
    if (!state.gauge_visible) ClearBar();
  }

  void ProcessMessages() override {
    if (form_ && os::InterruptPending() && state_ && state_->stop_possible) {
      os::ClearInterrupt();
      form_->StartStopClicked();
    }
    if (state_ && state_->gauge_visible)
      Progress(state_->files_done, state_->files_total, state_->gauge_progress);
  }

  // A status line outside the window logic (the batch runs).
  void Status(const std::string& text) {
    if (quiet_) return;
    ClearBar();
    std::fprintf(stderr, "%s\n", text.c_str());
  }

  // The progress bar, before file `done` of `total`, when stderr is a terminal.
  void Progress(int done, int total, int percent) {
    if (!bar_) return;
    const int64_t now = os::MonotonicMs();
    if (pass_start_ < 0) pass_start_ = now;
    if (now - last_draw_ < 100 && done + 1 < total) return;
    last_draw_ = now;
    const int shown = done + 1;
    const double secs = static_cast<double>(now - pass_start_) / 1000.0;
    const double rate = secs > 0.05 ? shown / secs : 0.0;
    const int width = 30;
    const int filled = total > 0 ? shown * width / total : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::string eta = rate > 0 ? FormatDuration((total - shown) / rate) + " left" : "";
    std::fprintf(stderr, "\r[%s] %d/%d %3d%% %7.0f files/s %s  ", bar.c_str(), shown, total,
                 percent, rate, eta.c_str());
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

  void ResetErrors() { error_shown_ = false; }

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

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", std::localtime(&now));
  return std::string("[") + buf + "] ";
}

// One update run through the window logic, as a click on Start.
int RunOnce(TFormTunecairnMain& form, TerminalView& view, bool stamped) {
  const bool errors_before = view.ErrorShown();
  form.StartStopClicked();
  const RunEnd end = form.State().last_run;
  if (end == RunEnd::kFinished || end == RunEnd::kStopped) {
    std::printf("%s%s\n", stamped ? LocalTime().c_str() : "", form.State().status.c_str());
    std::fflush(stdout);
  }
  if (end == RunEnd::kStopped) return kExitStopped;
  if (view.ErrorShown() || errors_before || end != RunEnd::kFinished) return kExitError;
  return kExitOk;
}

int RunAll(TerminalView& view, const RunHooks& hooks, const std::vector<std::string>& accounts,
           bool forgive_hour, bool stamped) {
  TuneReadCache cache;
  std::vector<AccountResult> results;
  try {
    results = RunAllAccounts(PluginDataDir, accounts, forgive_hour, hooks, cache);
  } catch (const std::exception& e) {
    view.ShowError(e.what());
    return kExitError;
  }
  view.ClearBar();
  view.Status(std::to_string(cache.Reads()) + " tune files read for " +
              std::to_string(accounts.size()) + " accounts");
  int rc = kExitOk;
  for (const AccountResult& r : results) {
    if (r.outcome.end == RunEnd::kFailed) {
      view.ShowError(r.account + ": " + r.outcome.error);
      std::printf("%s%s: Failed - no data was changed!\n", stamped ? LocalTime().c_str() : "",
                  r.account.c_str());
      if (rc == kExitOk) rc = kExitError;
    } else {
      std::printf("%s%s: %s\n", stamped ? LocalTime().c_str() : "", r.account.c_str(),
                  r.outcome.message.c_str());
      if (r.outcome.end == RunEnd::kStopped) rc = kExitStopped;
    }
  }
  std::fflush(stdout);
  return rc;
}

// A run that writes nothing and prints its lines on stdout. Returns an exit
// code when it failed or was stopped, else -1.
int PrintReport(TerminalView& view, const std::function<std::vector<std::string>(bool&)>& make) {
  bool stopped = false;
  std::vector<std::string> lines;
  try {
    lines = make(stopped);
  } catch (const std::exception& e) {
    view.ShowError(e.what());
    return kExitError;
  }
  view.ClearBar();
  if (stopped) {
    std::printf("%s\n", kStoppedMessage);
    return kExitStopped;
  }
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return -1;
}

int RunDryRun(TerminalView& view, const RunHooks& hooks, const std::string& account_dir,
              bool forgive_hour) {
  size_t changes = 0;
  const int rc = PrintReport(view, [&](bool& stopped) {
    auto lines = DryRun(account_dir, forgive_hour, hooks, stopped);
    changes = lines.size();
    return lines;
  });
  if (rc >= 0) return rc;
  view.Status(std::to_string(changes) + " changes; nothing was written.");
  return kExitOk;
}

int RunCheck(TerminalView& view, const RunHooks& hooks) {
  bool found = false;
  const int rc = PrintReport(view, [&](bool& stopped) {
    std::string summary;
    auto lines = CheckLibrary(hooks, summary, stopped);
    found = !lines.empty();
    lines.push_back(summary);
    return lines;
  });
  if (rc >= 0) return rc;
  return found ? kExitFound : kExitOk;
}

int Main(int argc, char** argv) {
  Options o;
  const int parsed = ParseOptions(argc, argv, o);
  if (parsed >= 0) return parsed;

  const std::string game = kGameFolderName;
  if (o.have_documents) {
    SetDocumentsFolder(o.documents);
    if (!HoldsGameFolder(DocumentsFolderPath())) {
      std::fprintf(stderr, "tunecairn-cli: error: there is no folder \"%s\" in \"%s\"\n",
                   game.c_str(), o.documents.c_str());
      return kExitError;
    }
  } else {
    const GameFolderChoice choice = FindGameFolder(FinderEnvironment::Current());
    if (choice.documents.empty()) {
      std::vector<std::string> searched;
      for (const DocumentsPlace& p : choice.searched) searched.push_back(p.documents);
      std::fprintf(stderr,
                   "tunecairn-cli: error: no folder \"%s\" found. Looked in:\n%s"
                   "Name the folder that holds it with --documents DIR.\n",
                   game.c_str(), JoinLines(searched).c_str());
      return kExitError;
    }
    SetDocumentsFolder(choice.documents);
  }
  if (!o.quiet)
    std::fprintf(stderr, "Game folder: %s%s\n", DocumentsFolderPath().c_str(), game.c_str());

  const std::vector<std::string> accounts = ListAccounts(PluginDataFolderPath());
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
  MusicDir = MusicFolderPath();
  PluginDataDir = PluginDataFolderPath();
  const bool forgive_hour = !o.exact_times;
  RunHooks hooks;
  hooks.status = [&view](const std::string& text) { view.Status(text); };
  hooks.progress = [&view](int32_t done, int32_t total) {
    view.Progress(done, total, ProgressPercent(done, total));
  };
  hooks.stop = [] { return os::InterruptPending(); };

  if (o.check) return RunCheck(view, hooks);
  if (o.dry_run) {
    const int index = chosen >= 0 ? chosen : PreferredAccount(PluginDataDir, accounts);
    const std::string dir = AccountFolderPath(
        PluginDataDir, accounts.empty() ? "" : accounts[static_cast<size_t>(index)]);
    return RunDryRun(view, hooks, dir, forgive_hour);
  }

  std::unique_ptr<TFormTunecairnMain> form;
  int rc = 0;
  if (o.all_accounts) {
    rc = RunAll(view, hooks, accounts, forgive_hour, o.watch);
  } else {
    form = std::make_unique<TFormTunecairnMain>(view);
    view.Attach(form.get());
    form->Create();
    if (chosen >= 0) form->AccountChosen(chosen);
    if (o.exact_times) form->IgnoreToggled(false);
    if (!o.quiet && !form->Accounts.empty())
      std::fprintf(stderr, "Account: %s\n",
                   form->Accounts[static_cast<size_t>(form->State().selected)].c_str());
    rc = RunOnce(*form, view, o.watch);
  }
  if (!o.watch) return rc;

  // Watch: run again once the music folder has been quiet for two seconds.
  std::unique_ptr<os::FolderWatcher> watcher = os::WatchFolder(MusicDir);
  if (!watcher->Note().empty()) std::fprintf(stderr, "%s\n", watcher->Note().c_str());
  view.Status("Watching " + MusicDir + " for changes (Ctrl+C ends)...");
  for (;;) {
    if (!watcher->Wait(1000)) {
      if (os::InterruptPending()) return kExitOk;
      continue;
    }
    while (watcher->Wait(2000)) {
    }
    if (os::InterruptPending()) return kExitOk;
    view.ResetErrors();
    if (o.all_accounts)
      RunAll(view, hooks, accounts, forgive_hour, true);
    else
      RunOnce(*form, view, true);
    os::ClearInterrupt();  // a Ctrl+C that stopped the run does not end the watch
    view.Status("Watching for changes...");
  }
}

}  // namespace
}  // namespace tunecairn

int main(int argc, char** argv) { return tunecairn::Main(argc, argv); }
