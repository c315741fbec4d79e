// The main window's logic, free of any toolkit: start-up and accounts, the
// update run with its Stop request, the status line and the information
// link. Front ends show its state and call its handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "ui/main_view.h"

namespace tunecairn {

class TSongList;

constexpr const char* kApplicationTitle =
    "Updater for LOTRO Songbook plugin data file with local caching";
constexpr const char* kWindowCaption = "Tunecairn by Pellwick";
constexpr const char* kVersionText = "v1.4";
constexpr const char* kStoppedMessage = "Stopped - no data was changed!";
constexpr const char* kFinishedPrefix = "Finished - ";

// The address behind "click here for info"; a build setting.
const char* InfoPageUrl() noexcept;

// The error box's text: a "." is appended unless the message is empty or
// ends in a character whose code is at most that of ".".
std::string ErrorBoxText(const std::string& message);

// "Finished - N files checked!", the end message of a completed run.
std::string FinishedMessage(int32_t count);

// True for the two texts a run ends with.
bool IsEndMessage(const std::string& status);

class TFormTunecairnMain {
 public:
  explicit TFormTunecairnMain(MainView& view);
  ~TFormTunecairnMain();
  TFormTunecairnMain(const TFormTunecairnMain&) = delete;
  TFormTunecairnMain& operator=(const TFormTunecairnMain&) = delete;

  // ---- Events from the front ends; an error is shown in the error box ----
  void Create();                  // before the window is first shown
  void StartStopClicked();        // click, Enter or Alt+S
  void AccountChosen(int index);  // the user picked an entry
  void IgnoreToggled(bool checked);
  void LinkClicked();
  // A request to close the window: true when it may close now; during a run
  // the close is kept and carried out (view Quit) when the run has ended.
  bool CloseRequested();

  // ---- The handlers, as the window's resource binds them ----
  void FormCreate();
  void ComboBoxAccountChange();
  void ButtonStartStopClick();
  void LabelClickClick();
  void FormDestroy();

  // ---- Further operations ----
  // The account folders of `plugin_data_dir`, sorted and without duplicates
  // as the drop-down list shows them.
  static std::vector<std::string> ListAccounts(const std::string& plugin_data_dir);
  std::string MarkerPath(int index) const;
  int PreferredIndex() const;
  // The first of `accounts` with a marker, else 0: PreferredIndex without a
  // window, for runs that must not touch the markers.
  static int PreferredAccount(const std::string& plugin_data_dir,
                              const std::vector<std::string>& accounts);
  void UpdateMarkers(int selected);
  void RefreshTracks(TSongList& cached, TSongList& scanned);
  bool TimesMatch(TDateTime cached_time, TDateTime scanned_time) const;
  void ShowStatus(const std::string& text);

  const WindowState& State() const noexcept { return state_; }

  bool Running = false;
  bool StopRequested = false;
  std::vector<std::string> Accounts;

 private:
  template <class Handler>
  void Guard(Handler&& handler);
  void Update();
  void FocusButton();
  void Run();
  void ReturnToIdle();

  MainView& view_;
  WindowState state_;
  bool close_pending_ = false;
  bool in_refresh_pass_ = false;
};

}  // namespace tunecairn
