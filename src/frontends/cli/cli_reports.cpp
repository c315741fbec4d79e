// What the terminal says of a run: the end message on stdout, the counts,
// what was left out and the refusals on stderr; the dry run's and the
// check's lines.
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/cli/cli.h"
#include "run/account_files.h"
#include "run/library_check.h"
#include "run/status_texts.h"

namespace tunecairn {
namespace cli {
namespace {

constexpr size_t kLeftOutShown = 10;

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

// The songs the plug-in cannot reach or play, by name while they are few.
void WarnTrouble(const TerminalView& view, const RunOutcome& o) {
  if (view.Quiet() || o.troubled_songs == 0) return;
  std::fprintf(stderr, "tunecairn-cli: warning: the Songbook cannot reach or play %s:\n",
               CountOf(o.troubled_songs, "tune file", "tune files").c_str());
  const std::vector<LeftOutEntry>& t = o.plugin_trouble;
  for (size_t i = 0; i < t.size() && i < kLeftOutShown; ++i)
    std::fprintf(stderr, "  %s: %s\n", Printable(t[i].path).c_str(), t[i].reason.c_str());
  if (t.size() > kLeftOutShown)
    std::fprintf(stderr, "  ... and %zu more (tunecairn-cli --check lists them all)\n",
                 t.size() - kLeftOutShown);
}

// How much of the library the Songbook holds, when the game's limit cut it.
std::string LimitLine(const RunOutcome& o) {
  if (o.over_limit == 0) return std::string();
  return "Songbook: " + std::to_string(o.songbook_songs) + " of " +
         std::to_string(o.songbook_songs + o.over_limit) + " tune files; " +
         CountOf(o.over_limit, "tune file", "tune files") + " left out: the game cannot load more";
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
  const std::string limit = LimitLine(o);
  std::fprintf(stderr, "%s\n%s%sSongbook data file: %s\n%s\n",
               ChangeCounts(o, "Tune files: ").c_str(), limit.c_str(), limit.empty() ? "" : "\n",
               PluginDataPath(account_dir).c_str(), kInGame);
}

// A single account's run as the terminal reports it; returns the exit code.
int ReportOne(TerminalView& view, const RunOutcome& o, const GameFolder& folder,
              const std::string& account, bool stamped) {
  if (o.end == RunEnd::kRefused) {
    Fail(RefusalText(o.refused, folder, account));
    return o.refused == Refusal::kMusicEmpty ? kExitMusicEmpty : kExitError;
  }
  if (o.end == RunEnd::kFailed) {
    // A watch's journal says whose update failed, as one of every account's does.
    view.ShowError(stamped ? account + ": " + o.error : o.error);
    return kExitError;
  }
  view.Beep();
  std::printf("%s%s\n", stamped ? LocalTime().c_str() : "", o.message.c_str());
  std::fflush(stdout);
  WarnLeftOut(view, o.left_out);
  WarnTrouble(view, o);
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
      if (rc == kExitOk)
        rc = r.outcome.refused == Refusal::kMusicEmpty ? kExitMusicEmpty : kExitError;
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
      WarnTrouble(view, r.outcome);
      if (!r.outcome.songbook_notice.empty()) view.ShowNotice(r.outcome.songbook_notice);
      break;
    }
  bool any_finished = false;
  for (const AccountResult& r : all.accounts)
    if (r.outcome.end == RunEnd::kFinished) {
      const std::string limit = LimitLine(r.outcome);
      view.Status(r.account + ": " + ChangeCounts(r.outcome) + "; " +
                  (limit.empty() ? std::string() : limit + "; ") +
                  PluginDataPath(AccountFolderPath(cycle.folder, r.account)));
      any_finished = true;
    }
  if (any_finished) view.Status(kInGame);
  return rc;
}

}  // namespace

int ReportCycle(TerminalView& view, const std::string& account, const WatchCycle& cycle,
                bool stamped) {
  if (account.empty()) return ReportAll(view, cycle, stamped);
  if (cycle.result.refused != Refusal::kNone)
    return Fail(RefusalText(cycle.result.refused, cycle.folder, account));
  return ReportOne(view, cycle.result.accounts.front().outcome, cycle.folder, account, stamped);
}

int RunDryRun(TerminalView& view, const RunHooks& hooks, const GameFolder& folder,
              const std::vector<std::string>& accounts, bool forgive_hour, bool prefixed,
              bool band_fields) {
  for (const std::string& account : accounts) {
    DryRunReport report;
    RunInputs in;
    in.folder = folder;
    in.account = account;
    in.forgive_hour = forgive_hour;
    in.band_fields = band_fields;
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

int RunCheck(TerminalView& view, const RunHooks& hooks, const GameFolder& folder,
             bool band_fields) {
  LibraryCheck check;
  try {
    check = CheckLibrary(folder, hooks, band_fields);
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
  if (!check.hidden_folders.empty()) std::printf("%s\n", Printable(check.hidden_folders).c_str());
  if (!check.songbook_notice.empty()) std::printf("%s\n", check.songbook_notice.c_str());
  std::printf("%s\n", check.songbook_usage.c_str());
  std::printf("%s\n", check.summary.c_str());
  return check.findings.empty() ? kExitOk : kExitFound;
}

}  // namespace cli
}  // namespace tunecairn
