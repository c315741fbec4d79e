#include "ui/tunecairn_main.h"

#include <algorithm>
#include <exception>

#include "catalogue/find_utc.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/tunecairn_globals.h"
#include "common/tunecairn_utils.h"
#include "platform/os.h"
#include "ui/run_rules.h"

#ifndef TUNECAIRN_INFO_URL
#define TUNECAIRN_INFO_URL "https://tunecairn.github.io/"
#endif

namespace tunecairn {

const char* InfoPageUrl() noexcept { return TUNECAIRN_INFO_URL; }

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string FinishedMessage(int32_t count) {
  return kFinishedPrefix + std::to_string(count) + " files checked!";
}

bool IsEndMessage(const std::string& status) {
  return status == kStoppedMessage || status.rfind(kFinishedPrefix, 0) == 0;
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
  if (!state_.account_enabled || index < 0 || index >= static_cast<int>(Accounts.size()) ||
      index == state_.selected)
    return;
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
  AccountDir = PluginDataDir + os::kPathDelim + name + os::kPathDelim + "AllServers";
  UpdateMarkers(sel);
  FocusButton();
  Update();
}

std::vector<std::string> TFormTunecairnMain::ListAccounts(const std::string& plugin_data_dir) {
  std::vector<std::string> accounts;
  TSearchRec entry;
  if (FindFirstUtc(plugin_data_dir + os::kPathDelim + "*", faDirectory, entry) != 0)
    return accounts;
  do {
    if ((entry.Attributes & faDirectory) && !entry.EntryName.empty() && entry.EntryName[0] != '.') {
      // Sorted by the locale's case-insensitive order; a name that compares
      // equal to one already listed is not added again.
      const auto pos = std::lower_bound(accounts.begin(), accounts.end(), entry.EntryName,
                                        [](const std::string& a, const std::string& b) {
                                          return os::CompareTextLocale(a, b) < 0;
                                        });
      if (pos == accounts.end() || os::CompareTextLocale(*pos, entry.EntryName) != 0)
        accounts.insert(pos, entry.EntryName);
    }
  } while (FindNextUtc(entry) == 0);
  FindCloseUtc(entry);
  return accounts;
}

namespace {

std::string MarkerOf(const std::string& plugin_data_dir, const std::string& account) {
  const char d = os::kPathDelim;
  return plugin_data_dir + d + account + d + "AllServers" + d + "SongbookData.preferred";
}

}  // namespace

std::string TFormTunecairnMain::MarkerPath(int index) const {
  return MarkerOf(PluginDataDir, Accounts.at(static_cast<size_t>(index)));
}

int TFormTunecairnMain::PreferredIndex() const { return PreferredAccount(PluginDataDir, Accounts); }

int TFormTunecairnMain::PreferredAccount(const std::string& plugin_data_dir,
                                         const std::vector<std::string>& accounts) {
  for (size_t i = 0; i < accounts.size(); ++i)
    if (os::FileExists(MarkerOf(plugin_data_dir, accounts[i]))) return static_cast<int>(i);
  return 0;
}

void TFormTunecairnMain::UpdateMarkers(int selected) {
  for (int i = 0; i < static_cast<int>(Accounts.size()); ++i) {
    const std::string p = MarkerPath(i);
    if (i == selected) {
      const size_t cut = p.find_last_of(os::kPathDelim);
      os::ForceDirectories(p.substr(0, cut));  // a failure shows in the create below
      os::CreateEmptyFile(p);
    } else {
      os::RemoveFile(p);
    }
  }
}

// ---- The update run --------------------------------------------------------

void TFormTunecairnMain::ShowStatus(const std::string& text) {
  state_.status = text;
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
    if (!in_refresh_pass_) return;
    state_.button_enabled = false;
    Update();
    StopRequested = true;
    ShowStatus("Stopped - aborting...");
    return;
  }
  Run();
}

void TFormTunecairnMain::Run() {
  state_.account_enabled = false;
  state_.ignore_enabled = false;
  state_.button_enabled = false;
  Update();
  view_.ProcessMessages();
  Running = true;
  StopRequested = false;
  try {
    const char d = os::kPathDelim;
    const std::string database_path = AccountDir + d + "SongbookData.csv";
    ShowStatus("Reading local database...");
    // The folder listing needs nothing from the database, so it runs beside
    // the load; the two results, and any error, are taken in the order the
    // steps stand in.
    std::unique_ptr<TSongList> scanned;
    std::unique_ptr<TSongList> cached;
    const auto pump = [this] { view_.ProcessMessages(); };
    BackgroundTask scan([&scanned] { scanned = TSongList::CreateByScan(); });
    RunResponsive([&] { cached = TSongList::CreateFromDatabase(database_path); }, pump);
    ShowStatus("Reading disk directories...");
    scan.Await(pump);
    const int32_t count = scanned->Count();
    ShowStatus("Updating track information...");
    RefreshTracks(*cached, *scanned);
    if (!StopRequested)
      WriteDataFiles(
          *scanned, database_path, AccountDir + d + "SongbookData.plugindata",
          [this](const std::string& text) { ShowStatus(text); }, [&cached] { cached.reset(); },
          pump);
    cached.reset();
    scanned.reset();
    state_.account_enabled = true;
    state_.ignore_enabled = true;
    state_.button_caption = "&Start";
    state_.button_enabled = true;
    FocusButton();
    Update();
    view_.Beep();
    if (StopRequested)
      ShowStatus(kStoppedMessage);
    else
      ShowStatus(FinishedMessage(count));
    Running = false;
    StopRequested = false;
  } catch (...) {
    ReturnToIdle();
    throw;
  }
}

void TFormTunecairnMain::ReturnToIdle() {
  state_.account_enabled = true;
  state_.ignore_enabled = true;
  state_.button_caption = "&Start";
  state_.button_enabled = true;
  state_.gauge_visible = false;
  FocusButton();
  state_.status.clear();
  Running = false;
  StopRequested = false;
  in_refresh_pass_ = false;
  Update();
}

void TFormTunecairnMain::RefreshTracks(TSongList& cached, TSongList& scanned) {
  const int32_t n = scanned.Count();
  state_.files_done = 0;
  state_.files_total = n;
  state_.gauge_progress = 0;
  state_.gauge_visible = true;
  state_.button_caption = "&Stop";
  state_.button_enabled = true;
  FocusButton();
  Update();
  in_refresh_pass_ = true;
  view_.ProcessMessages();
  RunHooks hooks;
  hooks.progress = [this](int32_t i, int32_t total) {
    state_.files_done = i;
    const int progress = ProgressPercent(i, total);
    if (progress != state_.gauge_progress) {
      state_.gauge_progress = progress;
      Update();
    }
    view_.ProcessMessages();  // a Stop click is taken here
  };
  hooks.stop = [this] { return StopRequested; };
  RefreshPass(cached, scanned, state_.ignore_checked, nullptr, hooks, nullptr);
  in_refresh_pass_ = false;
  state_.gauge_visible = false;
  state_.button_enabled = false;
  Update();
  view_.ProcessMessages();
}

void TFormTunecairnMain::LabelClickClick() { view_.OpenInfoPage(InfoPageUrl()); }

void TFormTunecairnMain::FormDestroy() { Accounts.clear(); }

}  // namespace tunecairn
