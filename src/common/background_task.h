// Work on a second thread that the calling thread awaits while it keeps a
// window responsive.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tunecairn {

// Starts `work` on a thread of its own, as std::thread does, and throws as
// it does: std::system_error when the system starts no more threads.
std::thread StartThread(std::function<void()> work);
// Starts threads in place of std::thread when set: tests make starts fail
// with it, as a limit on threads or memory would. Empty in the product; set
// it only while no thread is being started.
extern std::function<std::thread(std::function<void()>)> thread_start_seam;

// Starts `work` at once on its own thread, or does it at once on the calling
// thread when the system starts no more threads. Destroying the task waits
// for the work; what the work raised is raised again by Await.
class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<void()> work);
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;
  // Calls `pump` about every 20 ms until the work is done, waking at once
  // when it is; then raises what the work raised.
  void Await(const std::function<void()>& pump);

 private:
  void Run();

  std::function<void()> work_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

// A BackgroundTask started and awaited at once.
void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump);

}  // namespace tunecairn
