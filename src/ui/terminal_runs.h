// The terminal updater's runs beyond one account: every account in one
// pass, the dry run's change report and the library check. They follow the
// window's update run step for step, without its window.
#pragma once

#include <string>
#include <vector>

#include "ui/run_rules.h"

namespace tunecairn {

enum class Outcome { kFinished, kStopped, kFailed };

struct AccountResult {
  std::string account;
  Outcome outcome = Outcome::kStopped;
  std::string message;  // the end message, or the error's text
};

// One scan, then for each account in order its own refresh pass against its
// own local database and its two files written. Markers are not touched. An
// error ends only its account; a Stop ends all (later accounts: kStopped).
std::vector<AccountResult> RunAllAccounts(const std::vector<std::string>& accounts,
                                          bool forgive_hour, const RunHooks& hooks,
                                          TuneReadCache& cache);

// What a run for `account_dir` would change, in song order: "+ path" added,
// "- path" gone, "~ path: old titles -> new titles" read again. Writes
// nothing. Empty and `stopped` set when stopped.
std::vector<std::string> DryRun(const std::string& account_dir, bool forgive_hour,
                                const RunHooks& hooks, bool& stopped);

// What in the library may trouble players: one line per finding ("path:
// reason"), then `summary`. Reads every tune file; writes nothing.
std::vector<std::string> CheckLibrary(const RunHooks& hooks, std::string& summary, bool& stopped);

}  // namespace tunecairn
