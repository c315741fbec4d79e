// The main window's logic, free of any toolkit: start-up and accounts, the
// update run with its Stop request, the status line and the information
// link. Front ends show its state and call its handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/game_folder.h"
#include "run/update_run.h"
#include "setup/setup.h"
#include "ui/main_view.h"

namespace tunecairn {

struct BandFieldsMenuEntry;
struct FolderMenuEntry;

constexpr const char* kApplicationTitle =
    "Updater for LOTRO Songbook plugin data file with local caching";
constexpr const char* kWindowCaption = "Tunecairn by Pellwick";
// The caption of the windows' message boxes: the name players know.
constexpr const char* kProgramName = "Tunecairn";
constexpr const char* kVersionText = "v1.4";

// The address behind "click here for info"; a build setting.
const char* InfoPageUrl() noexcept;

// The error box's text: a "." is appended unless the message is empty or
// ends in a character whose code is at most that of ".".
std::string ErrorBoxText(const std::string& message);

// `text` broken into lines of at most `max_chars` bytes (at least 16), so an
// error box stays inside the screen: at blanks where there are any, a long
// path after a separator, anything else where it must.
std::string WrapText(const std::string& text, size_t max_chars);

// The line length in characters that keeps a box of text `work_area_width`
// pixels wide at most, for text whose widest character is `char_px` pixels
// and a box that adds `frame_px` around it; between 16 and 72.
size_t WrapWidth(int work_area_width, int char_px, int frame_px);

// Colours as 0xRRGGBB.
constexpr uint32_t kDarkBlue = 0x00008B;
// The info link's colour: the system's link colour, unless it is too close to
// the window's background to read (contrast below 3:1), then dark blue.
uint32_t LinkColour(uint32_t system_link, uint32_t background);

class TFormTunecairnMain {
 public:
  // `setup` chooses and remembers game folders; without one nothing is
  // remembered.
  explicit TFormTunecairnMain(MainView& view, SetupContext setup = SetupContext());
  TFormTunecairnMain(const TFormTunecairnMain&) = delete;
  TFormTunecairnMain& operator=(const TFormTunecairnMain&) = delete;

  // ---- Events from the front ends; an error is shown in the error box ----
  // Before the window is first shown, with the game folder to work in (a
  // folder the player named is remembered once a run in it has finished).
  void Create(const DocumentsChoice& choice);
  void StartStopClicked();        // click, Enter or Alt+S
  void AccountChosen(int index);  // the user picked an entry
  void IgnoreToggled(bool checked);
  void LinkClicked();
  // The player chose another game folder (the documents folder holding the
  // game's folder, or that folder itself): used and remembered at once, the
  // accounts listed anew. Refused during a run; an unsuitable folder is
  // shown in the error box and changes nothing.
  void GameFolderChosen(const std::string& folder);
  // The player's choice of the band edition's fields for the next runs:
  // remembered where choices are (else kept for this session); kAuto leaves
  // it to whether that edition is installed. Refused during a run.
  void BandFieldsChosen(BandFieldsChoice choice);
  // The choice in use: the one made in this session, else the remembered one.
  BandFieldsChoice BandFields() const;
  // A pick in the "..." menu as both windows build it: the entries of
  // `folders`, "Other folder...", then the choices of `band`, `index`
  // counting from 0 in that order. True for "Other folder...", which the
  // window asks about with a picker of its own.
  bool FolderMenuPicked(size_t index, const std::vector<FolderMenuEntry>& folders,
                        const std::vector<BandFieldsMenuEntry>& band);
  // The game folders the start-up found, `current` the one in use (or "");
  // turns on the chooser and, with `say_folder`, shows the folder in use in
  // the status line. With none in use the status line says how to choose.
  void OfferGameFolders(const std::vector<GameFolderCandidate>& found, const std::string& current,
                        bool say_folder = true);
  // The game-folder menu is about to open: each folder's accounts and tunes
  // counted as they are now (the search only looked whether there are any).
  void GameFolderMenuOpening();
  // The window was activated, or something changed below the game folder:
  // the accounts are listed again (the game makes one at a first log-in),
  // the chosen one kept; one that has gone gives way to the preferred one,
  // as at start. During a run, once it has ended.
  void AccountsMayHaveChanged();
  // A request to close the window: true when it may close now. During a run
  // the run is stopped first (as by Stop: nothing changed, unless it is
  // already writing, when it ends whole) and the window closes (view Quit)
  // when it has ended.
  bool CloseRequested();

  // ---- The handlers the events above call ----
  void FormCreate();
  void ComboBoxAccountChange();
  void ButtonStartStopClick();
  void LabelClickClick();

  // ---- Further operations ----
  int PreferredIndex() const;
  void UpdateMarkers(int selected);
  bool TimesMatch(TDateTime cached_time, TDateTime scanned_time) const;
  void ShowStatus(const std::string& text);

  const WindowState& State() const noexcept { return state_; }
  // The game folder in use and the selected account's name ("" for none):
  // what the next run is given.
  const GameFolder& Folder() const noexcept { return folder_; }
  std::string SelectedAccount() const;
  // The last run's outcome, with its counts.
  const RunOutcome& LastOutcome() const noexcept { return last_outcome_; }
  // Slows the refresh pass by `ms` per file (0 to 1000), so that window tests
  // can press Stop while it runs.
  void SetPassDelay(int ms) noexcept { pass_delay_ms_ = ms >= 0 && ms <= 1000 ? ms : 0; }
  const SetupContext& SetupInUse() const noexcept { return setup_; }

  bool Running = false;
  bool StopRequested = false;
  std::vector<std::string> Accounts;

 private:
  template <class Handler>
  void Guard(Handler&& handler);
  void Update();
  void FocusButton();
  void Run();
  void Idle();
  void ReturnToIdle();
  // Whether to empty the Songbook, asked when a run found Music empty.
  std::string EmptySongbookQuestion() const;
  void ShowAccountState();
  RunHooks WindowHooks();

  MainView& view_;
  WindowState state_;
  SetupContext setup_;
  DocumentsChoice choice_;
  GameFolder folder_;
  bool close_pending_ = false;
  bool relist_pending_ = false;  // the accounts are listed again after the run
  // The idle status line's text while an account is there: the game folder
  // in use, where it is shown.
  std::string folder_status_;
  RunOutcome last_outcome_;
  int pass_delay_ms_ = 0;
  bool band_chosen_ = false;  // band_choice_ was made in this session
  BandFieldsChoice band_choice_ = BandFieldsChoice::kAuto;
};

}  // namespace tunecairn
