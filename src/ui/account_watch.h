// Tells a window that the game's accounts may have changed: the game makes an
// account's folder at a first log-in, while the window is open. A thread
// waits for the system's folder notifications below the plug-in data folder
// (or, while that is not there yet, the game's folder; while neither is, it
// looks for them every second) and calls `changed` once things have settled.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/game_folder.h"

namespace tunecairn {

class AccountWatch {
 public:
  // `changed` runs on the watch's own thread: a front end hands it on to
  // its user-interface thread. `settle_ms`: the quiet time after a change.
  explicit AccountWatch(std::function<void()> changed, int settle_ms = 250);
  ~AccountWatch();  // ends the thread; `changed` is not called afterwards
  AccountWatch(const AccountWatch&) = delete;
  AccountWatch& operator=(const AccountWatch&) = delete;

  // Watches below `folder` from now on (the first call starts the thread).
  void Follow(const GameFolder& folder);

 private:
  void Work();

  const std::function<void()> changed_;
  const int settle_ms_;
  std::mutex mutex_;
  std::condition_variable wake_;
  GameFolder folder_;
  bool moved_ = false;
  bool end_ = false;
  std::thread thread_;
};

}  // namespace tunecairn
