#include "common/background_task.h"

#include <chrono>
#include <new>
#include <system_error>

namespace tunecairn {

std::function<std::thread(std::function<void()>)> thread_start_seam;

std::thread StartThread(std::function<void()> work) {
  if (thread_start_seam) return thread_start_seam(std::move(work));
  return std::thread(std::move(work));
}

BackgroundTask::BackgroundTask(std::function<void()> work) : work_(std::move(work)) {
  try {
    thread_ = StartThread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had (a limit on threads or on memory): the work is
    // done here and now, with the window unanswered meanwhile, rather than
    // not at all.
    Run();
  } catch (const std::bad_alloc&) {
    Run();
  }
}

BackgroundTask::~BackgroundTask() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundTask::Run() {
  std::exception_ptr error;
  try {
    work_();
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = error;
  done_ = true;
  done_cv_.notify_all();
}

void BackgroundTask::Await(const std::function<void()>& pump) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      lock.unlock();
      pump();
      lock.lock();
    }
  }
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump) {
  BackgroundTask task(work);
  task.Await(pump);
}

}  // namespace tunecairn
