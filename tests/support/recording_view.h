// A scripted front end for the window logic: records what the window would
// show and can act during message processing, like a user clicking.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tunecairn_main.h"

namespace tunecairn::testing {

class RecordingView : public MainView {
 public:
  void Show(const WindowState& state) override {
    state_ = &state;
    shown.push_back(state);
    if (statuses.empty() || statuses.back() != state.status) statuses.push_back(state.status);
    if (state.gauge_visible && !gauge_was_visible_) before_first_file_ = true;
    gauge_was_visible_ = state.gauge_visible;
    if (state.gauge_visible && (gauges.empty() || gauges.back() != state.gauge_progress))
      gauges.push_back(state.gauge_progress);
  }
  void ProcessMessages() override {
    ++process_calls;
    int file = -100;
    if (state_ && state_->gauge_visible) {
      // The first call of a pass comes before any file; later ones are
      // taken just before file files_done (or nested inside a handler).
      file = before_first_file_ ? -1 : state_->files_done;
      before_first_file_ = false;
    }
    if (on_process) on_process(file);
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void ShowNotice(const std::string& message) override { notices.push_back(message); }
  bool Ask(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }
  void Beep() override { ++beeps; }
  void OpenInfoPage(const std::string& url) override { urls.push_back(url); }
  void Quit() override { ++quits; }

  // Called in every ProcessMessages with the index of the file about to be
  // handled in the refresh pass (-1 before the first, -100 outside the pass).
  std::function<void(int file)> on_process;

  std::vector<WindowState> shown;
  std::vector<std::string> statuses;
  std::vector<int> gauges;
  std::vector<std::string> errors;
  std::vector<std::string> notices;
  std::vector<std::string> questions;
  bool answer = false;  // to every question
  std::vector<std::string> urls;
  int process_calls = 0;
  int beeps = 0;
  int quits = 0;

 private:
  const WindowState* state_ = nullptr;
  bool gauge_was_visible_ = false;
  bool before_first_file_ = false;
};

}  // namespace tunecairn::testing
