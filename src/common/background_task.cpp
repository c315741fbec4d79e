#include "common/background_task.h"

#include <chrono>

namespace tunecairn {

BackgroundTask::BackgroundTask(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        std::exception_ptr error;
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        done_ = true;
        done_cv_.notify_all();
      }) {}

void BackgroundTask::Await(const std::function<void()>& pump) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      lock.unlock();
      pump();
      lock.lock();
    }
  }
  thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump) {
  BackgroundTask task(work);
  task.Await(pump);
}

}  // namespace tunecairn
