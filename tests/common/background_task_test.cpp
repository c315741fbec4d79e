// A task whose thread the system will not start is done on the calling
// thread: a limit on threads slows a run, never fails it.
#include "common/background_task.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tunecairn {
namespace {

class NoThreads {
 public:
  NoThreads() {
    thread_start_seam = [](std::function<void()>) -> std::thread {
      throw std::system_error(EAGAIN, std::generic_category(), "thread");
    };
  }
  ~NoThreads() { thread_start_seam = nullptr; }
};

TEST(BackgroundTaskWithoutThreads, DoesTheWorkOnTheCallingThread) {
  NoThreads no_threads;
  const std::thread::id caller = std::this_thread::get_id();
  struct Case {
    bool fails;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.fails ? "the work fails" : "the work succeeds");
    std::thread::id ran_on;
    BackgroundTask task([&] {
      ran_on = std::this_thread::get_id();
      if (c.fails) throw std::runtime_error("work failed");
    });
    if (c.fails)
      EXPECT_THROW(task.Await([] {}), std::runtime_error);
    else
      EXPECT_NO_THROW(task.Await([] {}));
    EXPECT_EQ(ran_on, caller);
  }
  int runs = 0;
  RunResponsive([&] { ++runs; }, [] {});
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tunecairn
