// tunecairn-cli: the terminal updater. One update run for one account, its
// status on stderr; and the runs beyond it: every account, the dry run, the
// library check, watching.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/dry_run.h"
#include "run/library_check.h"
#include "run/several_accounts.h"
#include "run/status_texts.h"
#include "run/watch.h"
#include "ui/keeper.h"

namespace tunecairn {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFound = 3;
constexpr int kExitStopped = 130;
constexpr size_t kLeftOutShown = 10;
// How long a run started by hand waits for another update of its account;
// a watching run waits as long as it takes.
constexpr int kLockWaitMs = 120 * 1000;

struct Options {
  std::string documents;
  bool have_documents = false;
  std::string account;
  bool have_account = false;
  bool exact_times = false;
  bool list_accounts = false;
  bool list_folders = false;
  bool quiet = false;
  bool all_accounts = false;
  bool watch = false;
  bool dry_run = false;
  bool check = false;
  std::string autostart;  // "on" or "off"
  bool have_autostart = false;
};

// The help text: on Windows with its paths, program names and examples.
void PrintHelp() {
  const bool windows = os::kPathDelim == '\\';
  std::string files = "<documents>/The Lord of the Rings Online/PluginData/<account>/AllServers";
  os::ReplaceChar(files, '/', os::kPathDelim);
  std::printf(
      "Usage: tunecairn-cli [OPTIONS]\n"
      "\n"
      "Brings the Songbook plug-in's data file of a game account up to date with\n"
      "the tune files (.abc, .txt) in the game's Music folder.\n"
      "\n"
      "Options:\n"
      "  --documents DIR   DIR stands for the documents folder: the one that holds\n"
      "                    \"The Lord of the Rings Online\" (naming that folder itself\n"
      "                    works too). Without it the game's folder is looked for in\n"
      "                    the usual places%s\n"
      "  --account NAME    update account NAME (remembered as the preferred one)\n"
      "                    instead of the preferred account; letter case may differ\n"
      "  --exact-times     re-read files whose time differs by one hour (without\n"
      "                    it a daylight-saving shift of exactly one hour is forgiven)\n"
      "  --list-accounts   print the accounts, one a line, and change nothing\n"
      "  --list-folders    print every game folder found, marking with \"*\" the one\n"
      "                    a run would use, and change nothing\n"
      "  --all-accounts    update every account in one pass: one scan, each tune file\n"
      "                    read at most once; prints \"ACCOUNT: end message\" per account\n"
      "  --watch           after the run, keep watching the Music folder and run again\n"
      "                    once changes have settled (2 s); Ctrl+C while waiting ends\n"
      "  --dry-run         change nothing; print what a run would change: \"+\" added,\n"
      "                    \"-\" gone, \"~\" changed with its old and new titles (also\n"
      "                    with --all-accounts)\n"
      "  --check           report what may trouble players in the game (entries left\n"
      "                    out, files without X: lines, untitled tunes, repeated\n"
      "                    numbers, byte-order marks and UTF-16 text, titles the\n"
      "                    plug-in file must cut or change, %s);\n"
      "                    writes nothing; exit 3 when anything is found; --account\n"
      "                    is ignored\n"
      "  --autostart on|off  keep every account's Songbook up to date from the next\n"
      "%s"
      "  --quiet           print nothing on stderr but errors\n"
      "  --help            show this text\n"
      "  --version         show the version\n"
      "Options that take a value accept both --option VALUE and --option=VALUE.\n"
      "\n"
      "Files (in %s):\n"
      "  SongbookData.plugindata  the data file the Songbook plug-in reads\n"
      "  SongbookData.csv         the local cache; unchanged tune files are not read again\n"
      "  SongbookData.preferred   marks the account chosen last\n"
      "\n"
      "Exit codes: 0 finished, 1 error, 2 usage error, 3 --check found something,\n"
      "130 stopped (Ctrl+C).\n"
      "\n"
      "%s",
      windows ? "." : "; the choice is remembered.",
      windows ? "names that go by their\n                    short names, titles that are not UTF-8"
              : "names and titles that\n                    are not plain ASCII or UTF-8",
      windows ? "                    log-in on, or no longer: a shortcut in the Startup folder\n"
                "                    that starts \"tunecairn.exe --background\" (the icon in\n"
                "                    the notification area; with --documents, for that folder)\n"
              : "                    log-in on, or no longer: the tunecairn-watch user service\n"
                "                    (systemctl --user), also started or stopped now\n",
      files.c_str(),
      windows ? "Examples, in the folder of tunecairn-cli.exe (PowerShell needs the \".\\\"):\n"
                "  .\\tunecairn-cli.exe --all-accounts --watch\n"
                "  .\\tunecairn-cli.exe --documents \"D:\\My Documents\" --check\n"
              : "Example: keep the Songbook of every account up to date while you play\n"
                "(for instance on a Steam Deck, in a terminal beside the game):\n"
                "  tunecairn-cli --all-accounts --watch\n");
}

// Text as the terminal may show it: control bytes as \xNN, so that a name or
// title cannot move the cursor, clear the screen or retitle the window.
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

int Usage(const std::string& message) {
  std::fprintf(stderr, "tunecairn-cli: %s\nTry 'tunecairn-cli --help'.\n",
               Printable(message).c_str());
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tunecairn-cli: error: %s\n", Printable(message).c_str());
  return kExitError;
}

// Returns -1 when the options are fine, else the exit code.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string inline_value;
    bool has_inline = false;
    if (a.rfind("--", 0) == 0) {
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        inline_value = a.substr(eq + 1);
        a.resize(eq);
        has_inline = true;
      }
    }
    auto value = [&](std::string& out, bool& flag, const char* what) {
      if (has_inline) {
        out = inline_value;
      } else {
        if (i + 1 >= argc) return Usage(a + " needs " + what);
        out = argv[++i];
      }
      if (out.empty()) return Usage(a + " needs " + what + ", not an empty text");
      flag = true;
      return -1;
    };
    auto plain = [&](bool& flag) {
      if (has_inline) return Usage(a + " takes no value");
      flag = true;
      return -1;
    };
    int rc = -1;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return kExitOk;
    } else if (a == "--version") {
      std::printf("tunecairn-cli 1.4\n");
      return kExitOk;
    } else if (a == "--documents") {
      rc = value(o.documents, o.have_documents, "a folder");
    } else if (a == "--account") {
      rc = value(o.account, o.have_account, "a name");
    } else if (a == "--exact-times") {
      rc = plain(o.exact_times);
    } else if (a == "--list-accounts") {
      rc = plain(o.list_accounts);
    } else if (a == "--list-folders") {
      rc = plain(o.list_folders);
    } else if (a == "--quiet" || a == "-q") {
      rc = plain(o.quiet);
    } else if (a == "--all-accounts") {
      rc = plain(o.all_accounts);
    } else if (a == "--watch") {
      rc = plain(o.watch);
    } else if (a == "--dry-run") {
      rc = plain(o.dry_run);
    } else if (a == "--check") {
      rc = plain(o.check);
    } else if (a == "--autostart") {
      rc = value(o.autostart, o.have_autostart, "on or off");
      if (rc < 0 && o.autostart != "on" && o.autostart != "off")
        return Usage("--autostart takes on or off, not '" + o.autostart + "'");
    } else {
      return Usage("unknown option '" + a + "'");
    }
    if (rc >= 0) return rc;
  }
  const int alone = o.list_accounts + o.list_folders + o.check;
  if (alone > 1 || (alone && (o.all_accounts || o.dry_run || o.watch)))
    return Usage(
        "--list-accounts, --list-folders and --check go alone; --dry-run and --watch go with "
        "a plain run or with --all-accounts");
  if (o.watch && o.dry_run) return Usage("--watch and --dry-run cannot go together");
  if (o.have_autostart &&
      (alone || o.all_accounts || o.dry_run || o.watch || o.have_account || o.exact_times))
    return Usage("--autostart goes alone (with --documents on Windows)");
  if (o.have_account && (o.all_accounts || o.list_accounts || o.list_folders))
    return Usage("--account goes with a plain run, --dry-run or --check");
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

// The terminal's presentation of a run: status texts as lines on stderr,
// the pass as a progress bar when stderr is a terminal.
class TerminalView {
 public:
  explicit TerminalView(bool quiet) : quiet_(quiet), bar_(!quiet && os::StderrIsTerminal()) {}

  bool Quiet() const { return quiet_; }

  void Status(const std::string& text) {
    if (quiet_) return;
    ClearBar();
    std::fprintf(stderr, "%s\n", Printable(text).c_str());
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
    std::fprintf(stderr, "\r[%s] %d/%d %3d%%%s  ", bar.c_str(), shown, total, percent,
                 speed.c_str());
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

  void ShowError(const std::string& message) {
    ClearBar();
    std::fprintf(stderr, "tunecairn-cli: error: %s\n", Printable(message).c_str());
  }

  void ShowNotice(const std::string& message) {
    if (quiet_) return;
    ClearBar();
    std::fprintf(stderr, "tunecairn-cli: warning: %s\n", Printable(message).c_str());
  }

  void Beep() {
    if (!quiet_) os::Beep();
  }

 private:
  const bool quiet_;
  const bool bar_;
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

// What was left out: the first few with their reasons, then a count.
void WarnLeftOut(const TerminalView& view, const std::vector<LeftOutEntry>& left_out) {
  if (view.Quiet() || left_out.empty()) return;
  std::fprintf(stderr, "tunecairn-cli: warning: %s left out of the Songbook:\n",
               CountOf(static_cast<long long>(left_out.size()), "entry", "entries").c_str());
  for (size_t i = 0; i < left_out.size() && i < kLeftOutShown; ++i)
    std::fprintf(stderr, "  %s: %s\n", Printable(left_out[i].path).c_str(),
                 left_out[i].reason.c_str());
  if (left_out.size() > kLeftOutShown)
    std::fprintf(stderr, "  ... and %zu more (tunecairn-cli --check lists them all)\n",
                 left_out.size() - kLeftOutShown);
}

constexpr const char* kInGame =
    "In the game, type: /plugins load Songbook (when it is loaded already, /plugins unload "
    "Songbook first)";

std::string ChangeCounts(const RunOutcome& o, const char* lead = "tune files: ") {
  return lead + std::to_string(o.added) + " added, " + std::to_string(o.removed) + " removed, " +
         std::to_string(o.changed) + " changed, " + std::to_string(o.reused) + " unchanged";
}

// The report of a completed run, on stderr.
void ReportRun(const TerminalView& view, const RunOutcome& o, const std::string& account_dir) {
  if (view.Quiet()) return;
  std::fprintf(stderr, "%s\nSongbook data file: %s\n%s\n", ChangeCounts(o, "Tune files: ").c_str(),
               PluginDataPath(account_dir).c_str(), kInGame);
}

// Why a run did not begin, as the terminal says it.
std::string RefusalText(Refusal refused, const GameFolder& folder, const std::string& account) {
  if (refused == Refusal::kMusicMissing)
    return "the Music folder \"" + folder.music +
           "\" is missing (or is a link to storage that is not there); nothing was changed";
  if (refused == Refusal::kMusicUnreadable)
    return "the Music folder \"" + folder.music +
           "\" cannot be listed (its permissions do not let you read it); nothing was changed";
  if (refused == Refusal::kMusicEmpty)
    return "the Music folder \"" + folder.music +
           "\" holds no tune, while the Songbook holds songs (storage not mounted?); the "
           "Songbook was kept. A run you start yourself empties it, if that is what you want";
  if (!account.empty())
    return "the folder of account \"" + account + "\" in \"" + folder.plugin_data +
           "\" is gone; nothing was changed or made. Log in to the game once with it to use it "
           "again.";
  return "no game account in \"" + folder.plugin_data +
         "\". Log in to the game once with each account you play music with: the game then "
         "makes the account's folder, and Tunecairn can write its Songbook.";
}

// A single account's run as the terminal reports it; returns the exit code.
int ReportOne(TerminalView& view, const RunOutcome& o, const GameFolder& folder,
              const std::string& account, bool stamped) {
  if (o.end == RunEnd::kRefused) return Fail(RefusalText(o.refused, folder, account));
  if (o.end == RunEnd::kFailed) {
    view.ShowError(o.error);
    return kExitError;
  }
  view.Beep();
  std::printf("%s%s\n", stamped ? LocalTime().c_str() : "", o.message.c_str());
  std::fflush(stdout);
  WarnLeftOut(view, o.left_out);
  if (!o.songbook_notice.empty()) view.ShowNotice(o.songbook_notice);
  if (o.end == RunEnd::kFinished) ReportRun(view, o, AccountFolderPath(folder, account));
  return o.end == RunEnd::kStopped ? kExitStopped : kExitOk;
}

// Every account's run as the terminal reports it; returns the exit code.
int ReportAll(TerminalView& view, const WatchCycle& cycle, bool stamped) {
  const AllAccountsResult& all = cycle.result;
  if (all.refused != Refusal::kNone) return Fail(RefusalText(all.refused, cycle.folder, ""));
  view.ClearBar();
  view.Status(CountOf(cycle.reads, "tune file read", "tune files read") + " for " +
              CountOf(static_cast<long long>(all.accounts.size()), "account", "accounts"));
  int rc = kExitOk;
  for (const AccountResult& r : all.accounts) {
    if (r.outcome.end == RunEnd::kFailed || r.outcome.end == RunEnd::kRefused) {
      view.ShowError(r.account + ": " +
                     (r.outcome.end == RunEnd::kFailed
                          ? r.outcome.error
                          : RefusalText(r.outcome.refused, cycle.folder, r.account)));
      std::printf("%s%s: Failed - no data was changed!\n", stamped ? LocalTime().c_str() : "",
                  Printable(r.account).c_str());
      if (rc == kExitOk) rc = kExitError;
    } else {
      std::printf("%s%s: %s\n", stamped ? LocalTime().c_str() : "", Printable(r.account).c_str(),
                  r.outcome.message.c_str());
      if (r.outcome.end == RunEnd::kStopped) rc = kExitStopped;
    }
  }
  std::fflush(stdout);
  // An unreadable file is left out for every account alike; the game's
  // limit cuts the same songs for each.
  for (const AccountResult& r : all.accounts)
    if (r.outcome.end != RunEnd::kRefused && r.outcome.end != RunEnd::kFailed) {
      WarnLeftOut(view, r.outcome.left_out);
      if (!r.outcome.songbook_notice.empty()) view.ShowNotice(r.outcome.songbook_notice);
      break;
    }
  bool any_finished = false;
  for (const AccountResult& r : all.accounts)
    if (r.outcome.end == RunEnd::kFinished) {
      view.Status(r.account + ": " + ChangeCounts(r.outcome) + "; " +
                  PluginDataPath(AccountFolderPath(cycle.folder, r.account)));
      any_finished = true;
    }
  if (any_finished) view.Status(kInGame);
  return rc;
}

// A cycle's report: every account's, or the one account's.
int ReportCycle(TerminalView& view, const WatchInputs& in, const WatchCycle& cycle, bool stamped) {
  if (in.account.empty()) return ReportAll(view, cycle, stamped);
  if (cycle.result.refused != Refusal::kNone)
    return Fail(RefusalText(cycle.result.refused, cycle.folder, in.account));
  return ReportOne(view, cycle.result.accounts.front().outcome, cycle.folder, in.account, stamped);
}

int RunDryRun(TerminalView& view, const RunHooks& hooks, const GameFolder& folder,
              const std::vector<std::string>& accounts, bool forgive_hour, bool prefixed) {
  for (const std::string& account : accounts) {
    DryRunReport report;
    RunInputs in;
    in.folder = folder;
    in.account = account;
    in.forgive_hour = forgive_hour;
    try {
      report = DryRun(in, hooks);
    } catch (const std::exception& e) {
      view.ShowError((prefixed ? account + ": " : std::string()) + e.what());
      return kExitError;
    }
    view.ClearBar();
    if (report.refused != Refusal::kNone)
      return Fail((prefixed ? account + ": " : std::string()) +
                  RefusalText(report.refused, folder, account));
    if (report.stopped) {
      std::printf("%s\n", kStoppedMessage);
      return kExitStopped;
    }
    const std::string prefix = prefixed ? account + ": " : "";
    for (const std::string& l : report.lines)
      std::printf("%s%s\n", prefix.c_str(), Printable(l).c_str());
    std::fflush(stdout);
    if (!report.songbook_notice.empty()) view.ShowNotice(prefix + report.songbook_notice);
    std::string summary =
        prefix + CountOf(static_cast<long long>(report.lines.size()), "change", "changes");
    if (!report.lines.empty())
      summary += " (" + std::to_string(report.added) + " added, " + std::to_string(report.removed) +
                 " removed, " + std::to_string(report.changed) + " changed)";
    if (report.touched)
      summary += "; " + CountOf(report.touched, "file", "files") + " read again and unchanged";
    if (!report.left_out.empty())
      summary += "; " +
                 CountOf(static_cast<long long>(report.left_out.size()), "entry", "entries") +
                 " left out (see --check)";
    view.Status(summary + "; nothing was written.");
  }
  return kExitOk;
}

int RunCheck(TerminalView& view, const RunHooks& hooks, const GameFolder& folder) {
  LibraryCheck check;
  try {
    check = CheckLibrary(folder, hooks);
  } catch (const std::exception& e) {
    view.ShowError(e.what());
    return kExitError;
  }
  view.ClearBar();
  if (check.refused != Refusal::kNone) return Fail(RefusalText(check.refused, folder, ""));
  if (check.stopped) {
    std::printf("%s\n", kStoppedMessage);
    return kExitStopped;
  }
  for (const std::string& l : check.findings) std::printf("%s\n", Printable(l).c_str());
  if (!check.songbook_notice.empty()) std::printf("%s\n", check.songbook_notice.c_str());
  std::printf("%s\n", check.songbook_usage.c_str());
  std::printf("%s\n", check.summary.c_str());
  return check.findings.empty() ? kExitOk : kExitFound;
}

// The search found no folder to use: where it looked, or the unused ones.
int NoGameFolder(const GameFolderChoice& choice) {
  if (!choice.candidates.empty()) {
    std::vector<std::string> unused;
    for (const GameFolderCandidate& c : choice.candidates)
      unused.push_back(c.place.documents + " (" + SourceName(c.place.source) + ")");
    std::fprintf(stderr,
                 "tunecairn-cli: error: no folder \"%s\" with an account or tune files found; "
                 "these hold none:\n%s"
                 "Log in to the game once, or name the folder that holds yours with "
                 "--documents DIR.\n",
                 kGameFolderName, JoinLines(unused).c_str());
    return kExitError;
  }
  std::vector<std::string> searched;
  for (const DocumentsPlace& p : choice.searched) searched.push_back(p.documents);
  std::fprintf(stderr,
               "tunecairn-cli: error: no folder \"%s\" found. Looked in:\n%s"
               "Name the folder that holds it with --documents DIR.\n",
               kGameFolderName, JoinLines(searched).c_str());
  return kExitError;
}

// The documents folder from --documents or the search, in `choice`.
// Returns -1, or the exit code of a failure already reported.
int ChooseDocuments(const Options& o, const FinderEnvironment& env, GameFolderChoice& choice) {
  const std::string game = kGameFolderName;
  if (o.have_documents) {
    const NamedDocuments named = DocumentsNamedBy(o.documents);
    if (os::FileExists(o.documents)) return Fail("\"" + o.documents + "\" is a file, not a folder");
    if (!os::DirectoryExists(o.documents))
      return Fail("there is no folder \"" + o.documents + "\"");
    if (named.was_game_folder && !o.quiet)
      std::fprintf(stderr,
                   "\"%s\" is the game's folder itself; using the folder above it, \"%s\"\n",
                   o.documents.c_str(), named.documents.c_str());
    if (!HoldsGameFolder(named.documents))
      return Fail("there is no folder \"" + game + "\" in \"" + o.documents + "\"");
    choice.documents = GameFolderAt(named.documents).documents;
    return -1;
  }
  choice = FindGameFolder(env);
  if (choice.documents.empty()) return NoGameFolder(choice);
  return -1;
}

// Each candidate on one line, columns aligned: "*" on the one in use, the
// launcher, its accounts and tunes, the path.
int ListFolders(GameFolderChoice choice, const std::string& in_use) {
  if (!in_use.empty() && !FindCandidate(choice.candidates, in_use))
    choice.candidates.push_back(ExamineGameFolder({in_use, GameFolderSource::kChosen}, false));
  if (choice.candidates.empty()) return NoGameFolder(choice);
  CountCandidateTunes(choice.candidates);
  size_t source_width = 0, summary_width = 0;
  for (const GameFolderCandidate& c : choice.candidates) {
    source_width = std::max(source_width, std::strlen(SourceName(c.place.source)));
    summary_width = std::max(summary_width, CandidateSummary(c).size());
  }
  for (const GameFolderCandidate& c : choice.candidates)
    std::printf("%s %-*s  %-*s  %s\n", c.place.documents == in_use ? "*" : " ",
                static_cast<int>(source_width), SourceName(c.place.source),
                static_cast<int>(summary_width), CandidateSummary(c).c_str(),
                c.place.documents.c_str());
  return kExitOk;
}

// The account --account names: its exact name, else the one account whose
// name differs in letter case only. -1 after reporting when there is none.
int FindAccount(const std::vector<std::string>& accounts, const std::string& wanted) {
  int chosen = -1, folded = -1, folded_count = 0;
  for (size_t i = 0; i < accounts.size(); ++i) {
    if (accounts[i] == wanted) chosen = static_cast<int>(i);
    if (os::CompareTextLocale(accounts[i], wanted) == 0) {
      folded = static_cast<int>(i);
      ++folded_count;
    }
  }
  if (chosen < 0 && folded_count == 1) chosen = folded;
  if (chosen < 0)
    std::fprintf(stderr, "tunecairn-cli: no account \"%s\". The accounts are:\n%s",
                 Printable(wanted).c_str(),
                 accounts.empty() ? "  (none)\n" : JoinLines(accounts).c_str());
  return chosen;
}

// Starts the keeper with the session, or no longer; `documents` is the
// folder it is to keep ("" for the one it finds).
int SwitchAutostart(bool on, const std::string& documents) {
  try {
    std::printf("%s\n", os::SetSessionStart(KeeperSessionStart(documents), on).c_str());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return kExitOk;
}

int Main(int argc, char** argv) {
  os::PrepareProcess();
  Options o;
  const int parsed = ParseOptions(argc, argv, o);
  if (parsed >= 0) return parsed;
  // Before anything is written: a file size limit must fail a write, not
  // end the process.
  os::InstallInterruptHandler();

  const FinderEnvironment env = FinderEnvironment::Current();
  GameFolderChoice choice;
  if (o.list_folders && !o.have_documents) {
    choice = FindGameFolder(env);
    return ListFolders(choice, choice.documents);
  }
  if (o.have_autostart && !o.have_documents) return SwitchAutostart(o.autostart == "on", "");
  const int found = ChooseDocuments(o, env, choice);
  if (found >= 0) return found;
  const GameFolder folder = GameFolderAt(choice.documents);
  if (o.have_autostart) {
    try {
      RememberDocuments(env, folder.documents);  // the watch service's folder
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
    return SwitchAutostart(o.autostart == "on", WithoutTrailingDelims(folder.documents));
  }
  if (o.list_folders) {
    choice.candidates = RankCandidates(SearchPlaces(env));
    return ListFolders(choice, folder.documents);
  }
  // --documents is remembered once a run with it has succeeded: a check, a
  // dry run or a failed run changes nothing, settings included.
  bool remembered = !o.have_documents;
  const auto remember = [&](int rc) {
    if (remembered || rc != kExitOk) return;
    remembered = true;
    try {
      RememberDocuments(env, folder.documents);
    } catch (const std::exception& e) {
      if (!o.quiet) std::fprintf(stderr, "tunecairn-cli: warning: %s\n", e.what());
    }
  };
  if (!o.quiet) {
    std::fprintf(stderr, "Game folder: %s\n", Printable(folder.game).c_str());
    const size_t others = choice.candidates.size() > 0 ? choice.candidates.size() - 1 : 0;
    if (!o.have_documents && others > 0)
      std::fprintf(stderr, "%s; see %s with --list-folders\n",
                   CountOf(static_cast<long long>(others), "other game folder found",
                           "other game folders found")
                       .c_str(),
                   others == 1 ? "it" : "them");
  }

  const std::vector<std::string> accounts = ListAccounts(folder);
  if (o.list_accounts) {
    for (const std::string& a : accounts) std::printf("%s\n", a.c_str());
    return kExitOk;
  }
  std::string account;
  if (o.have_account && !o.check) {
    const int chosen = FindAccount(accounts, o.account);
    if (chosen < 0) return kExitUsage;
    account = accounts[static_cast<size_t>(chosen)];
  } else if (!accounts.empty()) {
    account = accounts[static_cast<size_t>(PreferredAccount(folder, accounts))];
  }

  TerminalView view(o.quiet);
  const bool forgive_hour = !o.exact_times;
  RunHooks hooks;
  hooks.status = [&view](const std::string& text) { view.Status(text); };
  hooks.progress = [&view](int32_t done, int32_t total) {
    view.Progress(done, total, ProgressPercent(done, total));
  };
  hooks.pass_end = [&view] { view.ClearBar(); };
  hooks.stop = [] { return os::InterruptPending(); };

  if (o.check) return RunCheck(view, hooks, folder);
  if (o.dry_run)
    return o.all_accounts ? RunDryRun(view, hooks, folder, accounts, forgive_hour, true)
                          : RunDryRun(view, hooks, folder, {account}, forgive_hour, false);

  WatchInputs watch;
  watch.account = o.all_accounts ? std::string() : account;
  watch.forgive_hour = forgive_hour;
  watch.lock_wait_ms = o.watch ? -1 : kLockWaitMs;
  // A watch follows the player's remembered choice as it is at each cycle,
  // unless this command named the folder.
  watch.game_folder = [&o, &env, folder] {
    if (o.have_documents) return folder;
    const std::string chosen_now = RememberedDocuments(env);
    return HoldsGameFolder(chosen_now) ? GameFolderAt(chosen_now) : folder;
  };
  if (!o.all_accounts) {
    // As a choice in the window: the account named (or the preferred one)
    // becomes the preferred one, when a run may begin.
    const Refusal refused = CheckPreconditions(folder, account);
    if (refused != Refusal::kNone) return Fail(RefusalText(refused, folder, account));
    try {
      UpdateMarkers(folder, accounts, account);
    } catch (const std::exception& e) {
      view.ShowError(e.what());
    }
    if (!o.quiet) std::fprintf(stderr, "Account: %s\n", Printable(account).c_str());
  }
  if (!o.watch) {
    WatchCycle first;
    first.folder = folder;
    try {
      TuneReadCache cache;
      if (o.all_accounts) {
        first.result = RunAllAccounts(folder, forgive_hour, hooks, cache, watch.lock_wait_ms);
      } else {
        RunInputs in;
        in.folder = folder;
        in.account = account;
        in.forgive_hour = forgive_hour;
        in.lock_wait_ms = watch.lock_wait_ms;
        first.result.accounts.push_back({account, RunUpdate(in, hooks)});
      }
      first.reads = cache.Reads();
    } catch (const std::exception& e) {
      view.ShowError(e.what());
      return kExitError;
    }
    const int rc = ReportCycle(view, watch, first, false);
    remember(rc);
    return rc;
  }

  // Watch: the first run once the watch has begun, so that nothing saved
  // during it is missed; then again once the music folder has been quiet for
  // two seconds. Nobody watches these runs: an empty Music folder never
  // empties a Songbook.
  // The last line says the watch is over, so a service's log does not end on
  // "Watching...".
  const auto ended = [&view] {
    view.Status("Watch ended.");
    return kExitOk;
  };
  if (os::TerminationRequested()) return ended();
  watch.run_first = true;
  bool first_watch = true;
  WatchHooks wh;
  wh.watching = [&](const GameFolder& f, const std::string& note) {
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    if (!first_watch) {
      view.Status("Game folder: " + f.game);
      if (const Refusal music = MusicRefusal(f); music != Refusal::kNone)
        Fail(RefusalText(music, f, ""));
    }
    view.Status("Watching " + f.music + " for changes (Ctrl+C ends)...");
    first_watch = false;
  };
  wh.end = [] { return os::InterruptPending(); };
  wh.cycle_end = [&](const WatchCycle& cycle, const std::string& error) {
    if (!error.empty())
      view.ShowError(error);
    else
      remember(ReportCycle(view, watch, cycle, true));
    // A Ctrl+C that stopped the run does not end the watch; a request to end
    // the process (systemctl stop) does, once the run has left its files whole.
    if (os::TerminationRequested()) return false;
    os::ClearInterrupt();
    view.Status("Watching for changes...");
    return true;
  };
  Watch(watch, hooks, wh);
  return ended();
}

}  // namespace
}  // namespace tunecairn

int main(int argc, char** argv) {
  // Paths as the system holds them (on Windows, not a look-alike).
  std::vector<std::string> args = tunecairn::os::Arguments(argc, argv);
  std::vector<char*> exact;
  for (std::string& a : args) exact.push_back(a.data());
  exact.push_back(nullptr);
  return tunecairn::Main(static_cast<int>(args.size()), exact.data());
}
