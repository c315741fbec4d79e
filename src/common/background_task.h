// Work on a second thread that the calling thread awaits while it keeps a
// window responsive.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tunecairn {

// Starts `work` at once on its own thread. Destroying the task waits for the
// work; what the work raised is raised again by Await.
class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<void()> work);
  ~BackgroundTask() = default;
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;
  // Calls `pump` about every 20 ms until the work is done, waking at once
  // when it is; then raises what the work raised.
  void Await(const std::function<void()>& pump);

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::exception_ptr error_;
  std::jthread thread_;  // last: joined before the rest goes
};

// A BackgroundTask started and awaited at once.
void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump);

}  // namespace tunecairn
