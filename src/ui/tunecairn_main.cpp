#include "ui/tunecairn_main.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "catalogue/tunecairn_song_list.h"
#include "common/tunecairn_globals.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/status_texts.h"
#include "ui/folder_menu.h"

#ifndef TUNECAIRN_INFO_URL
#define TUNECAIRN_INFO_URL "https://tunecairn.github.io/"
#endif

namespace tunecairn {

const char* InfoPageUrl() noexcept { return TUNECAIRN_INFO_URL; }

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

TFormTunecairnMain::TFormTunecairnMain(MainView& view) : view_(view) {}

TFormTunecairnMain::~TFormTunecairnMain() { FormDestroy(); }

template <class Handler>
void TFormTunecairnMain::Guard(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    view_.ShowError(e.what());
  }
}

void TFormTunecairnMain::Update() { view_.Show(state_); }

void TFormTunecairnMain::FocusButton() {
  state_.active = Control::kButtonStartStop;
  ++state_.focus_requests;
}

// ---- Events ----------------------------------------------------------------

void TFormTunecairnMain::Create() {
  Guard([this] { FormCreate(); });
  Update();
}

void TFormTunecairnMain::StartStopClicked() {
  if (!state_.button_enabled) return;
  Guard([this] { ButtonStartStopClick(); });
  if (close_pending_ && !Running) {
    close_pending_ = false;
    view_.Quit();
  }
}

void TFormTunecairnMain::AccountChosen(int index) {
  if (index == state_.selected) return;
  if (!state_.account_enabled || index < 0 || index >= static_cast<int>(Accounts.size())) {
    ++state_.selection_refusals;  // the view shows the logic's selection again
    Update();
    return;
  }
  state_.selected = index;
  Update();
  Guard([this] { ComboBoxAccountChange(); });
}

void TFormTunecairnMain::IgnoreToggled(bool checked) {
  if (!state_.ignore_enabled) return;
  state_.ignore_checked = checked;
  Update();
}

void TFormTunecairnMain::LinkClicked() { LabelClickClick(); }

void TFormTunecairnMain::OfferGameFolders(const std::vector<GameFolderCandidate>& found,
                                          const std::string& current) {
  state_.game_folders = found;
  state_.game_folder = current;
  state_.folder_choice = true;
  Update();
  if (!current.empty()) {
    ShowStatus(GameFolderStatus(state_.game_folders, current));
  } else {
    // Unused folders found are in the menu, never taken by themselves.
    ShowStatus(found.empty()
                   ? "No game folder found: choose it with \"...\""
                   : "No game folder with an account or tunes found: choose it with \"...\"");
  }
}

void TFormTunecairnMain::GameFolderMenuOpening() {
  if (Running || !state_.folder_choice) return;
  CountCandidateTunes(state_.game_folders);
  Update();
}

void TFormTunecairnMain::GameFolderChosen(const std::string& folder) {
  if (Running || !state_.folder_choice) return;
  Guard([&] {
    std::string docs = folder;
    while (docs.size() > 1 && docs.back() == os::kPathDelim) docs.pop_back();
    const size_t cut = docs.find_last_of(os::kPathDelim);
    if (!HoldsGameFolder(docs) && cut != std::string::npos &&
        docs.substr(cut + 1) == kGameFolderName)
      docs.resize(cut == 0 ? 1 : cut);  // the game's folder itself was chosen
    if (!HoldsGameFolder(docs))
      throw std::runtime_error(std::string("There is no folder \"") + kGameFolderName + "\" in \"" +
                               folder + "\"");
    SetDocumentsFolder(docs);
    state_.game_folder = DocumentsFolderPath();
    if (!FindCandidate(state_.game_folders, state_.game_folder))
      state_.game_folders.push_back(
          ExamineGameFolder({state_.game_folder, GameFolderSource::kChosen}, true));
    RememberDocuments(FinderEnvironment::Current(), state_.game_folder);
    FormCreate();
    ShowStatus(GameFolderStatus(state_.game_folders, state_.game_folder));
  });
}

bool TFormTunecairnMain::CloseRequested() {
  if (!Running) return true;
  close_pending_ = true;
  return false;
}

// ---- Start-up and accounts -------------------------------------------------

void TFormTunecairnMain::FormCreate() {
  Running = false;
  StopRequested = false;
  MusicDir = MusicFolderPath();
  PluginDataDir = PluginDataFolderPath();
  Accounts = ListAccounts(PluginDataDir);

  state_.accounts = Accounts;
  state_.selected = Accounts.empty() ? -1 : PreferredIndex();
  Update();
  ComboBoxAccountChange();
}

void TFormTunecairnMain::ComboBoxAccountChange() {
  const int sel = state_.selected;
  const std::string name =
      sel >= 0 && sel < static_cast<int>(Accounts.size()) ? Accounts[static_cast<size_t>(sel)] : "";
  AccountDir = AccountFolderPath(PluginDataDir, name);
  UpdateMarkers(sel);
  FocusButton();
  Update();
}

int TFormTunecairnMain::PreferredIndex() const { return PreferredAccount(PluginDataDir, Accounts); }

void TFormTunecairnMain::UpdateMarkers(int selected) {
  tunecairn::UpdateMarkers(PluginDataDir, Accounts, selected);
}

// ---- The update run --------------------------------------------------------

void TFormTunecairnMain::ShowStatus(const std::string& text) {
  state_.status = text;
  state_.status_is_end_message = false;
  Update();
  view_.ProcessMessages();
}

bool TFormTunecairnMain::TimesMatch(TDateTime cached_time, TDateTime scanned_time) const {
  return TimesMatchRule(cached_time, scanned_time, state_.ignore_checked);
}

void TFormTunecairnMain::ButtonStartStopClick() {
  if (Running) {
    // A click while the end message is shown (the button is enabled again
    // but the run has not yet cleared its flags) has nothing left to stop.
    if (!state_.stop_possible) return;
    state_.button_enabled = false;
    state_.stop_possible = false;
    Update();
    StopRequested = true;
    ShowStatus(kStopping);
    return;
  }
  Run();
}

RunHooks TFormTunecairnMain::WindowHooks() {
  RunHooks hooks;
  hooks.status = [this](const std::string& text) { ShowStatus(text); };
  hooks.pump = [this] { view_.ProcessMessages(); };
  hooks.pass_begin = [this](int32_t n) {
    state_.files_done = 0;
    state_.files_total = n;
    state_.gauge_progress = 0;
    state_.gauge_visible = true;
    state_.button_caption = "&Stop";
    state_.button_enabled = true;
    state_.stop_possible = true;
    FocusButton();
    Update();
    view_.ProcessMessages();
  };
  hooks.progress = [this](int32_t i, int32_t total) {
    state_.files_done = i;
    const int progress = ProgressPercent(i, total);
    if (progress != state_.gauge_progress) {
      state_.gauge_progress = progress;
      Update();
    }
    if (pass_delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pass_delay_ms_));
    view_.ProcessMessages();  // a Stop click is taken here
  };
  hooks.stop = [this] { return StopRequested; };
  // While another update holds the account, Stop ends the wait.
  hooks.lock_wait = [this](bool waiting) {
    state_.button_caption = waiting ? "&Stop" : "&Start";
    state_.button_enabled = waiting;
    state_.stop_possible = waiting;
    if (waiting) FocusButton();
    Update();
  };
  hooks.pass_end = [this] {
    state_.stop_possible = false;
    state_.gauge_visible = false;
    state_.button_enabled = false;
    Update();
    view_.ProcessMessages();
  };
  return hooks;
}

void TFormTunecairnMain::Run() {
  const bool folder_choice = state_.folder_choice;
  state_.folder_choice = false;
  state_.account_enabled = false;
  state_.ignore_enabled = false;
  state_.button_enabled = false;
  Update();
  view_.ProcessMessages();
  Running = true;
  StopRequested = false;
  RunInputs in;
  in.account_dir = AccountDir;
  in.forgive_hour = state_.ignore_checked;
  in.lock_wait_ms = lock_wait_ms_;
  last_outcome_ = RunUpdate(in, WindowHooks());
  state_.last_run = last_outcome_.end;
  state_.folder_choice = folder_choice;
  if (last_outcome_.end == RunEnd::kFailed) {
    ReturnToIdle();
    view_.ShowError(last_outcome_.error);
    return;
  }
  state_.account_enabled = true;
  state_.ignore_enabled = true;
  state_.button_caption = "&Start";
  state_.button_enabled = true;
  FocusButton();
  Update();
  view_.Beep();
  state_.status = last_outcome_.message;
  state_.status_is_end_message = true;
  Update();
  view_.ProcessMessages();
  if (!last_outcome_.songbook_notice.empty()) view_.ShowNotice(last_outcome_.songbook_notice);
  Running = false;
  StopRequested = false;
}

void TFormTunecairnMain::ReturnToIdle() {
  state_.account_enabled = true;
  state_.ignore_enabled = true;
  state_.button_caption = "&Start";
  state_.button_enabled = true;
  state_.gauge_visible = false;
  state_.stop_possible = false;
  FocusButton();
  state_.status.clear();
  Running = false;
  StopRequested = false;
  Update();
}

void TFormTunecairnMain::RefreshTracks(TSongList& cached, TSongList& scanned) {
  RefreshPass(cached, scanned, state_.ignore_checked, nullptr, WindowHooks());
}

void TFormTunecairnMain::LabelClickClick() { view_.OpenInfoPage(InfoPageUrl()); }

void TFormTunecairnMain::FormDestroy() { Accounts.clear(); }

}  // namespace tunecairn
