// The seam between the window logic and its front ends (Win32, FLTK, the
// terminal, the tests' recording view). The logic changes a WindowState and
// hands it to the view; the view turns user input into calls of the
// logic's handlers.
#pragma once

#include <string>
#include <vector>

#include "gamefolders/game_folders.h"
#include "run/update_run.h"

namespace tunecairn {

enum class Control { kNone, kComboBoxAccount, kButtonStartStop, kCheckBoxIgnore };

struct WindowState {
  std::vector<std::string> accounts;  // ComboBoxAccount's entries
  int selected = -1;
  bool account_enabled = true;
  bool ignore_enabled = true;
  bool ignore_checked = true;
  bool button_enabled = true;
  std::string button_caption = "&Start";
  bool gauge_visible = false;
  int gauge_progress = 0;
  std::string status;
  // The refresh pass's position, for views that show more than the gauge;
  // changes without a Show call, before each ProcessMessages.
  int files_done = 0;
  int files_total = 0;
  // Whether a Stop click would stop something now: the refresh pass runs.
  bool stop_possible = false;
  // How the last run ended; kNone before the first. kRefused: why in
  // `last_refusal`.
  RunEnd last_run = RunEnd::kNone;
  Refusal last_refusal = Refusal::kNone;
  // No account to run for (none listed, or the game never made one): Start
  // stays disabled and the status line says to log in to the game once.
  bool no_account = false;
  // Entries the last run left out, the songs the game's limit left out of
  // its Songbook, and the songs there the plug-in cannot reach or play;
  // shown beside its end message.
  int left_out = 0;
  int over_limit = 0;
  int unplayable = 0;
  // True while `status` is the end message of the run that just ended.
  bool status_is_end_message = false;
  // Counts the times the logic refused a choice in the account list, so that
  // a view shows `selected` again although it did not change.
  int selection_refusals = 0;
  // The game folder in use (the documents folder that holds it), "" when
  // none was found; and, where the player may choose (Linux), the others
  // found, ranked, with their launchers and counts. Views that offer no
  // choice ignore them.
  std::string game_folder;
  std::vector<GameFolderCandidate> game_folders;
  bool folder_choice = false;  // the chooser is offered and may be used now
  Control active = Control::kButtonStartStop;
  // Counts the times the logic made `active` the focused control, so that a
  // view moves the keyboard focus once per request.
  int focus_requests = 0;
};

// What the status line shows: the status text, and after a run that left
// entries out, how many ("Finished - 9 files checked! (2 entries left out)"),
// and as many songs of the Songbook.
std::string StatusLineText(const WindowState& state);
// The longer explanation for the status line's tooltip, "" when none.
std::string StatusLineTip(const WindowState& state);

class MainView {
 public:
  virtual ~MainView() = default;
  // Applies the state; called after every change, so it must be cheap.
  virtual void Show(const WindowState& state) = 0;
  // Dispatches every pending input and paint message, then returns. Handlers
  // of the window logic may run inside.
  virtual void ProcessMessages() = 0;
  // The modal error box; returns when the user closed it.
  virtual void ShowError(const std::string& message) = 0;
  // A modal note for what the player should know though nothing failed
  // (a run that finished but could not give the game every tune).
  virtual void ShowNotice(const std::string& message) = 0;
  // A modal yes-or-no question whose default answer is no; true for yes.
  virtual bool Ask(const std::string& question) = 0;
  virtual void Beep() = 0;
  virtual void OpenInfoPage(const std::string& url) = 0;
  // Ends the application; used for a close that waited for a run to end.
  virtual void Quit() = 0;
};

}  // namespace tunecairn
