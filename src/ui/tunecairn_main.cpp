#include "ui/tunecairn_main.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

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

namespace {

// Relative luminance as the common contrast rule defines it (sRGB, 0..1).
double Luminance(uint32_t rgb) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
    sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

}  // namespace

uint32_t LinkColour(uint32_t system_link, uint32_t background) {
  const double a = Luminance(system_link), b = Luminance(background);
  const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  return contrast < 3.0 ? kDarkBlue : system_link;
}

std::string WrapText(const std::string& text, size_t max_chars) {
  max_chars = std::max<size_t>(max_chars, 16);
  std::string out;
  size_t line = 0;  // bytes on the current line
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      out += '\n';
      line = 0;
      ++i;
      continue;
    }
    // The next word and the blanks before it.
    size_t blanks = i;
    while (blanks < text.size() && text[blanks] == ' ') ++blanks;
    size_t end = blanks;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    const size_t word = end - blanks;
    if (line > 0 && line + (blanks - i) + word > max_chars) {
      out += '\n';  // the blanks at the break are dropped
      line = 0;
      i = blanks;
      continue;
    }
    out.append(text, i, blanks - i);
    line += blanks - i;
    i = blanks;
    // A word longer than a line: broken after a separator where one is near
    // enough, else where the line ends.
    while (end - i > max_chars - line) {
      size_t take = max_chars - line;
      const std::string_view head(text.data() + i, take);
      const size_t sep = head.find_last_of("/\\");
      if (sep != std::string_view::npos && sep + 1 >= take / 2) take = sep + 1;
      out.append(text, i, take);
      out += '\n';
      line = 0;
      i += take;
    }
    out.append(text, i, end - i);
    line += end - i;
    i = end;
  }
  return out;
}

size_t WrapWidth(int work_area_width, int char_px, int frame_px) {
  if (char_px <= 0) return 16;
  const int chars = (work_area_width - frame_px) / char_px;
  return static_cast<size_t>(std::clamp(chars, 16, 72));
}

std::string StatusLineText(const WindowState& state) {
  if (!state.status_is_end_message) return state.status;
  std::string counts;
  const auto add = [&counts](int n, const char* one, const char* many) {
    if (n > 0) counts += (counts.empty() ? "" : "; ") + std::to_string(n) + (n == 1 ? one : many);
  };
  add(state.left_out, " entry left out", " entries left out");
  add(state.over_limit, " tune file over the game's limit", " tune files over the game's limit");
  add(state.unplayable, " tune file the Songbook cannot reach or play",
      " tune files the Songbook cannot reach or play");
  return counts.empty() ? state.status : state.status + " (" + counts + ")";
}

std::string StatusLineTip(const WindowState& state) {
  if (!state.status_is_end_message) return std::string();
  std::string tip;
  if (state.left_out > 0)
    tip += std::to_string(state.left_out) + (state.left_out == 1 ? " entry was" : " entries were") +
           " left out of the Songbook. ";
  if (state.over_limit > 0)
    tip += std::to_string(state.over_limit) +
           (state.over_limit == 1 ? " tune file was" : " tune files were") +
           " left out: the game cannot load more. Hide folders you do not play (a name "
           "beginning with \".\", or marked Hidden) to choose which stay. ";
  if (state.unplayable > 0)
    tip += std::to_string(state.unplayable) +
           (state.unplayable == 1 ? " tune file" : " tune files") +
           " in the Songbook cannot be reached in its folder list or played, for their names. ";
  if (tip.empty()) return tip;
  return tip + "tunecairn-cli --check lists each with its reason";
}

TFormTunecairnMain::TFormTunecairnMain(MainView& view, SetupContext setup)
    : view_(view), setup_(std::move(setup)) {}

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

void TFormTunecairnMain::Create(const DocumentsChoice& choice) {
  choice_ = choice;
  folder_ = choice.folder;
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
                                          const std::string& current, bool say_folder) {
  state_.game_folders = found;
  state_.game_folder = current;
  state_.folder_choice = true;
  Update();
  if (!current.empty()) {
    folder_status_ = say_folder ? GameFolderStatus(state_.game_folders, current) : std::string();
    // Without an account the status line says to log in to the game.
    if (!state_.no_account && say_folder) ShowStatus(folder_status_);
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
    DocumentsChoice picked = setup_.Choose(folder);
    if (picked.refused != FolderRefusal::kNone)
      throw std::runtime_error(Sentence(FolderRefusalText(picked)));
    choice_ = picked;
    folder_ = picked.folder;
    state_.game_folder = folder_.documents;
    if (!FindCandidate(state_.game_folders, state_.game_folder))
      state_.game_folders.push_back(
          ExamineGameFolder({state_.game_folder, GameFolderSource::kChosen}, true));
    setup_.Remember(choice_);
    FormCreate();
    folder_status_ = GameFolderStatus(state_.game_folders, state_.game_folder);
    if (!state_.no_account) ShowStatus(folder_status_);
  });
}

void TFormTunecairnMain::AccountsMayHaveChanged() {
  if (Running) {
    relist_pending_ = true;
    return;
  }
  relist_pending_ = false;
  Guard([this] {
    std::vector<std::string> now = ListAccounts(folder_);
    if (now == Accounts) return;
    const std::string chosen = SelectedAccount();
    Accounts = std::move(now);
    state_.accounts = Accounts;
    const auto kept = std::find(Accounts.begin(), Accounts.end(), chosen);
    if (!chosen.empty() && kept != Accounts.end()) {
      state_.selected = static_cast<int>(kept - Accounts.begin());
      ShowAccountState();
      Update();
      return;
    }
    // As at start: the preferred account, and its marker.
    state_.selected = Accounts.empty() ? -1 : PreferredIndex();
    Update();
    ComboBoxAccountChange();
  });
}

void TFormTunecairnMain::BandFieldsChosen(BandFieldsChoice choice) {
  if (Running) return;
  band_choice_ = choice;
  band_chosen_ = true;
  Guard([&] { setup_.RememberBandFields(choice); });
}

bool TFormTunecairnMain::FolderMenuPicked(size_t index, const std::vector<FolderMenuEntry>& folders,
                                          const std::vector<BandFieldsMenuEntry>& band) {
  if (index < folders.size()) {
    GameFolderChosen(folders[index].documents);
    return false;
  }
  const size_t choice = index - folders.size() - 1;  // past "Other folder..."
  if (index > folders.size() && choice < band.size()) BandFieldsChosen(band[choice].choice);
  return index == folders.size();
}

BandFieldsChoice TFormTunecairnMain::BandFields() const {
  return band_chosen_ ? band_choice_ : setup_.RememberedBandFields();
}

bool TFormTunecairnMain::CloseRequested() {
  if (!Running) return true;
  close_pending_ = true;
  // Seen after the file in hand, or by a pass not yet begun; a run already
  // writing ends whole.
  if (state_.stop_possible) {
    ButtonStartStopClick();
  } else {
    StopRequested = true;
  }
  return false;
}

// ---- Start-up and accounts -------------------------------------------------

void TFormTunecairnMain::FormCreate() {
  Running = false;
  StopRequested = false;
  Accounts = ListAccounts(folder_);

  state_.accounts = Accounts;
  state_.selected = Accounts.empty() ? -1 : PreferredIndex();
  Update();
  ComboBoxAccountChange();
}

std::string TFormTunecairnMain::SelectedAccount() const {
  const int sel = state_.selected;
  return sel >= 0 && sel < static_cast<int>(Accounts.size()) ? Accounts[static_cast<size_t>(sel)]
                                                             : std::string();
}

void TFormTunecairnMain::ShowAccountState() {
  const bool none = SelectedAccount().empty();
  if (none && !state_.no_account) {
    state_.status = kNoAccountMessage;
    state_.status_is_end_message = false;
  } else if (!none && state_.no_account && state_.status == kNoAccountMessage) {
    state_.status = folder_status_;
  }
  state_.no_account = none;
  if (!Running) state_.button_enabled = !none;
}

void TFormTunecairnMain::ComboBoxAccountChange() {
  ShowAccountState();
  UpdateMarkers(state_.selected);
  FocusButton();
  Update();
}

int TFormTunecairnMain::PreferredIndex() const { return PreferredAccount(folder_, Accounts); }

void TFormTunecairnMain::UpdateMarkers(int selected) {
  const bool valid = selected >= 0 && selected < static_cast<int>(Accounts.size());
  tunecairn::UpdateMarkers(folder_, Accounts,
                           valid ? Accounts[static_cast<size_t>(selected)] : std::string());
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
  // Stop stays possible while another update holds the account: it ends
  // the wait.
  hooks.pass_end = [this] {
    state_.stop_possible = false;
    state_.gauge_visible = false;
    state_.button_enabled = false;
    Update();
    view_.ProcessMessages();
  };
  // While another program (the game, a virus scanner) holds a data file, the
  // run waits up to a few seconds: Stop ends that wait, nothing written.
  hooks.held_wait = [this](bool waiting) {
    if (StopRequested) return;
    state_.stop_possible = waiting;
    state_.button_enabled = waiting;
    Update();
  };
  return hooks;
}

void TFormTunecairnMain::Run() {
  const bool folder_choice = state_.folder_choice;
  state_.folder_choice = false;
  state_.account_enabled = false;
  state_.ignore_enabled = false;
  // Stop works from the first moment: the folders of a slow card may take
  // minutes to list.
  state_.button_caption = "&Stop";
  state_.button_enabled = true;
  state_.stop_possible = true;
  FocusButton();
  Running = true;
  StopRequested = false;
  Update();
  view_.ProcessMessages();
  state_.left_out = 0;
  state_.over_limit = 0;
  state_.unplayable = 0;
  RunInputs in;
  in.folder = folder_;
  in.account = SelectedAccount();
  in.forgive_hour = state_.ignore_checked;
  in.lock_wait_ms = LockWaitMs(RunStart::kWindow);
  in.band_fields = setup_.BandFieldsFor(folder_, BandFields());
  last_outcome_ = RunUpdate(in, WindowHooks());
  if (last_outcome_.refused == Refusal::kMusicEmpty && view_.Ask(EmptySongbookQuestion())) {
    in.allow_empty = true;
    last_outcome_ = RunUpdate(in, WindowHooks());
  }
  state_.last_run = last_outcome_.end;
  state_.last_refusal = last_outcome_.refused;
  state_.folder_choice = folder_choice;
  if (last_outcome_.end == RunEnd::kFailed) {
    ReturnToIdle();
    view_.ShowError(last_outcome_.error);
    return;
  }
  // Not remembering is no reason to trouble the player.
  setup_.RunEnded(choice_, RunSucceeded(last_outcome_));
  Idle();
  Update();
  view_.Beep();
  state_.status = last_outcome_.message;
  state_.status_is_end_message = true;
  state_.left_out = last_outcome_.entries_left_out;
  state_.over_limit = last_outcome_.over_limit;
  state_.unplayable = last_outcome_.troubled_songs;
  Update();
  view_.ProcessMessages();
  if (!last_outcome_.songbook_notice.empty()) view_.ShowNotice(last_outcome_.songbook_notice);
  Running = false;
  StopRequested = false;
  if (relist_pending_) AccountsMayHaveChanged();
}

std::string TFormTunecairnMain::EmptySongbookQuestion() const {
  const int32_t songs = last_outcome_.removed;
  return "The Music folder is empty. Empty the Songbook of " + SelectedAccount() + " (" +
         std::to_string(songs) + (songs == 1 ? " song" : " songs") + ")?";
}

// The controls as they are between runs.
void TFormTunecairnMain::Idle() {
  state_.account_enabled = true;
  state_.ignore_enabled = true;
  state_.button_caption = "&Start";
  state_.button_enabled = !state_.no_account;
  state_.gauge_visible = false;
  state_.stop_possible = false;
  FocusButton();
}

void TFormTunecairnMain::ReturnToIdle() {
  Idle();
  state_.status.clear();
  Running = false;
  StopRequested = false;
  Update();
  if (relist_pending_) AccountsMayHaveChanged();
}

void TFormTunecairnMain::LabelClickClick() { view_.OpenInfoPage(InfoPageUrl()); }

}  // namespace tunecairn
