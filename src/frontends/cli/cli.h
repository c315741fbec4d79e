// The terminal updater's parts: its options, how it prints, its reports, and
// the runs it starts. Only the terminal's files include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/dry_run.h"
#include "run/watch.h"
#include "setup/setup.h"

namespace tunecairn {
namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFound = 3;
constexpr int kExitMusicEmpty = 4;  // Music empty, the Songbook kept: --allow-empty empties it
constexpr int kExitStopped = 130;

struct Options {
  std::string documents;
  bool have_documents = false;
  std::string account;
  bool have_account = false;
  bool exact_times = false;
  bool allow_empty = false;
  bool list_accounts = false;
  bool list_folders = false;
  bool quiet = false;
  bool all_accounts = false;
  bool watch = false;
  bool dry_run = false;
  bool check = false;
  std::string autostart;  // "on" or "off"
  bool have_autostart = false;
  // --band-fields: the band edition's fields, whether or not it is installed.
  BandFieldsChoice band_fields = BandFieldsChoice::kAuto;
  bool have_band_fields = false;
};

// ---- Printing (cli_view.cpp) ----

// Text as the terminal may show it: control bytes as \xNN, so that a name or
// title cannot move the cursor, clear the screen or retitle the window.
std::string Printable(const std::string& text);
// "tunecairn-cli: error: MESSAGE" on stderr; returns kExitError.
int Fail(const std::string& message);
// Each item on a line of its own, indented.
std::string JoinLines(const std::vector<std::string>& items);
// "[14:05:09] ", the stamp of a watch's report.
std::string LocalTime();

// The terminal's presentation of a run: status texts as lines on stderr,
// the pass as a progress bar when stderr is a terminal.
class TerminalView {
 public:
  explicit TerminalView(bool quiet);
  bool Quiet() const { return quiet_; }
  void Status(const std::string& text);
  // The progress bar, before file `done` of `total`, when stderr is a terminal.
  void Progress(int done, int total, int percent);
  void ClearBar();
  void ShowError(const std::string& message);
  void ShowNotice(const std::string& message);
  void Beep();
  // The hooks that show a run here; Ctrl+C stops it.
  RunHooks Hooks();

 private:
  const bool quiet_;
  const bool bar_;
  bool drawn_ = false;
  int64_t last_draw_ = -1000;
  int64_t pass_start_ = -1;
};

// ---- Reports (cli_reports.cpp) ----

// A cycle's report: every account's (`account` ""), or the one account's;
// returns the exit code.
int ReportCycle(TerminalView& view, const std::string& account, const WatchCycle& cycle,
                bool stamped);
// With `band_fields` the game's limit counts the band edition's texts.
int RunDryRun(TerminalView& view, const RunHooks& hooks, const GameFolder& folder,
              const std::vector<std::string>& accounts, bool forgive_hour, bool prefixed,
              bool band_fields);
int RunCheck(TerminalView& view, const RunHooks& hooks, const GameFolder& folder, bool band_fields);

// ---- The game folder (cli_folders.cpp) ----

// The documents folder from --documents or the search, in `choice`, and
// said. Returns -1, or the exit code of a failure already reported.
int ChooseDocuments(const Options& o, const SetupContext& setup, DocumentsChoice& choice);
// "Game folder: ...", and how many others were found.
void SayGameFolder(const Options& o, const DocumentsChoice& choice);
// Each candidate on one line, "*" on the one in use.
int ListFolders(GameFolderChoice choice, const std::string& in_use);
// --autostart: the keeper (or the watch service) with the session, or no
// longer; with --documents for that folder, which is remembered.
int SwitchAutostart(const Options& o, const SetupContext& setup, DocumentsChoice* choice);

// ---- Runs (cli_runs.cpp, cli_watch.cpp) ----

// What a run of the terminal works with, once the folder and account are
// chosen.
struct Session {
  const Options& o;
  const SetupContext& setup;
  DocumentsChoice& choice;
  std::vector<std::string> accounts;
  std::string account;  // "" with --all-accounts
  TerminalView& view;
  RunHooks hooks;
};

// The account --account names, else the preferred one; false after saying
// that there is no such account.
bool ChooseAccount(Session& s);
// The run itself: the check, the dry run, a single run or the watch.
int RunCommand(Session& s);
int RunWatch(Session& s, WatchInputs watch);
// After a run (or a watch's cycle): --documents remembered once it succeeded.
void RememberAfter(Session& s, const WatchCycle& cycle);

}  // namespace cli
}  // namespace tunecairn
