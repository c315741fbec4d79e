// What every front end settles before a run: the documents folder (named,
// remembered or found) and when it is remembered, which account a name
// means, the preferred marker, how long a run waits for another update, and
// the words for each refusal. The terminal, both windows and the keeper ask
// here, so that they choose alike.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/game_folder.h"
#include "gamefolders/game_folders.h"
#include "run/account_files.h"
#include "run/several_accounts.h"
#include "run/update_run.h"

namespace tunecairn {

// ---- The documents folder --------------------------------------------------

// Why a folder the player named cannot be used.
enum class FolderRefusal { kNone, kIsAFile, kNoSuchFolder, kNoGameFolder };

struct DocumentsChoice {
  GameFolder folder;     // documents "" when nothing was named and nothing found
  std::string named;     // what the player named (an option, the chooser), or ""
  NamedDocuments meant;  // what `named` stands for (the folder above the game's own)
  FolderRefusal refused = FolderRefusal::kNone;  // `named` cannot be used
  GameFolderChoice search;                       // the search's answer when nothing was named
  bool remembered = false;                       // `named` is remembered already
  bool Named() const noexcept { return !named.empty(); }
};

class SetupContext {
 public:
  // Without an environment nothing is found or remembered (window tests).
  SetupContext() = default;
  explicit SetupContext(FinderEnvironment env) : env_(std::move(env)) {}
  // The environment of this process; only the programs' entry points ask.
  static SetupContext Current() { return SetupContext(FinderEnvironment::Current()); }
  const FinderEnvironment& Environment() const noexcept { return env_; }

  // The folder `named` stands for (the game's folder itself stands for the
  // one above it) when not empty; else the remembered choice while it still
  // holds the game, else the best folder found. A named folder that cannot
  // be used is `refused`, its folders given all the same.
  DocumentsChoice Choose(const std::string& named) const;

  // A named folder is remembered once a run with it has succeeded: a check,
  // a dry run or a failed run changes no setting. Once per choice. Returns
  // "" or why it could not be remembered (no reason to fail the run).
  std::string RunEnded(DocumentsChoice& choice, bool succeeded) const;
  // Remembers `choice`'s folder now: a pick in the window's chooser is the
  // choice itself, as is the folder given to the watch service. Throws
  // EInOutError.
  void Remember(DocumentsChoice& choice) const;

  // The game folder a watch or the keeper uses at each cycle: the named one;
  // else the remembered choice as it is then (the player may choose another
  // in the window meanwhile), else the one chosen at the start.
  std::function<GameFolder()> Follow(const DocumentsChoice& choice) const;

  // ---- The band edition's fields ----
  // The window's remembered choice, in "band-fields" beside the remembered
  // documents folder (%APPDATA%\Tunecairn\ on Windows, ~/.config/tunecairn/
  // on Linux); kAuto when none is remembered.
  BandFieldsChoice RememberedBandFields() const;
  // Remembers `choice` (kAuto forgets the one remembered). Throws
  // EInOutError; does nothing where nothing is remembered.
  void RememberBandFields(BandFieldsChoice choice) const;
  // Whether a run in `folder` writes the fields: `given` (the terminal's
  // option, the window's choice) unless kAuto, else the remembered choice,
  // else whether the band edition is installed there.
  bool BandFieldsFor(const GameFolder& folder,
                     BandFieldsChoice given = BandFieldsChoice::kAuto) const;
  // The same, asked at each cycle of a watch or the keeper.
  std::function<bool(const GameFolder&)> FollowBandFields(BandFieldsChoice given) const;

 private:
  FinderEnvironment env_;
};

// "on", "off" or "auto" as a choice; false for any other text.
bool ParseBandFieldsChoice(const std::string& text, BandFieldsChoice& out) noexcept;
const char* BandFieldsChoiceName(BandFieldsChoice choice) noexcept;

// True when every account's run finished (none refused, failed or stopped).
bool RunSucceeded(const RunOutcome& outcome);
bool RunSucceeded(const AllAccountsResult& result);

// ---- Accounts ------------------------------------------------------------------

// The account `wanted` names: its exact name, else the one account whose
// name differs in letter case only; -1 when there is none (or several).
int MatchAccount(const std::vector<std::string>& accounts, const std::string& wanted);

// Before a run of `account`: why it may not begin; kNone when it may, and
// then the account is the preferred one (its marker set). A marker that
// cannot be written stops nothing: its error is in `marker_error`.
Refusal BeginRun(const GameFolder& folder, const std::vector<std::string>& accounts,
                 const std::string& account, std::string& marker_error);

// ---- Waiting for another update ------------------------------------------------

enum class RunStart {
  kByHand,  // the terminal's single run: gives up after two minutes
  kWatch,   // the watch and the keeper: wait as long as it takes
  kWindow,  // the window: waits until the other ends or Stop is pressed
};
// How long a run waits for another update of its account (see RunInputs).
int LockWaitMs(RunStart start);

// ---- Refusals, worded once -------------------------------------------------------
// As a clause ("the Music folder ... is missing; ..."); Sentence() makes it
// one for a box.

std::string RefusalText(Refusal refused, const GameFolder& folder, const std::string& account);
std::string FolderRefusalText(const DocumentsChoice& choice);
std::string UnknownAccountText(const std::string& wanted);
// `clause` with its first letter in upper case.
std::string Sentence(std::string clause);

}  // namespace tunecairn
