// A scan short of threads or memory, and a scan stopped part way: the same
// files when it ends, a clear error or a prompt stop otherwise, and every
// listing thread ended before Scan returns.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <regex>
#include <system_error>
#include <thread>

#include "catalogue/folder_prefetch.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/background_task.h"
#include "common/errors.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

constexpr int kFolders = 1 + 4 + 16 + 48;  // the tree below, root included

// Thread starts and folder listings seen through the seams, and how the
// tests make them fail.
class Seams {
 public:
  // At most `starts` threads start (any number when negative).
  explicit Seams(int starts = -1) {
    OnFolder([](int) {});
    thread_start_seam = [this, starts](std::function<void()> work) {
      if (starts >= 0 && started_ >= starts)
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
      ++started_;
      return std::thread([this, work = std::move(work)] {
        work();
        ++ended_;
      });
    };
  }
  ~Seams() {
    thread_start_seam = nullptr;
    listing_seams = ListingSeams();
  }
  Seams(const Seams&) = delete;
  Seams& operator=(const Seams&) = delete;

  // Calls `at_folder` with each folder's number (1 for the first listed)
  // before it is listed.
  void OnFolder(std::function<void(int)> at_folder) {
    listing_seams.before_folder = [this, at_folder](const std::string&) { at_folder(++folders_); };
  }
  int Started() const { return started_; }
  int Ended() const { return ended_; }
  int Folders() const { return folders_; }

 private:
  std::atomic<int> started_{0}, ended_{0}, folders_{0};
};

class ScanLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    music_ = dir_ / "Music";
    // Three levels of folders, each with two tunes of their own sizes and a
    // file that is no tune.
    std::vector<std::string> folders{""};
    for (size_t at = 0; at < folders.size(); ++at) {
      const std::string f = folders[at];
      const int depth = static_cast<int>(std::count(f.begin(), f.end(), '/'));
      if (depth < 3)
        for (int i = 0; i < (depth == 2 ? 3 : 4); ++i)
          folders.push_back(f + "/" + std::string(1, static_cast<char>('a' + i)) + "x");
    }
    ASSERT_EQ(static_cast<int>(folders.size()), kFolders);
    size_t size = 0;
    for (const std::string& f : folders) {
      WriteFile(music_ + testing::NativePath(f + "/One.abc"), std::string(++size, 'x'));
      WriteFile(music_ + testing::NativePath(f + "/two.txt"), std::string(++size, 'x'));
      WriteFile(music_ + testing::NativePath(f + "/notes.doc"), "");
    }
  }
  // Each file found, then each entry left out.
  static std::vector<std::string> Contents(const ScannedFiles& files) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < files.Count(); ++i)
      out.push_back(std::string(files.Path(i)) + std::string(files.Name(i)) + " " +
                    std::to_string(files.Size(i)));
    for (const LeftOutEntry& e : files.LeftOut) out.push_back(e.path + ": " + e.reason);
    return out;
  }
  std::vector<std::string> Serial() { return Contents(*ScannedFiles::Scan(music_, 1)); }

  std::string music_;
  TempDir dir_;
};

TEST_F(ScanLimits, ThreadsThatCannotStartLeaveTheListingToFewer) {
  const std::vector<std::string> serial = Serial();
  ASSERT_EQ(serial.size(), 2u * kFolders);
  struct Case {
    int threads, starts;
  };
  for (const Case c : {Case{8, 0}, Case{2, 1}, Case{8, 1}, Case{8, 5}, Case{8, -1}}) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", starts " + std::to_string(c.starts));
    Seams seams(c.starts);
    std::unique_ptr<ScannedFiles> files;
    ASSERT_NO_THROW(files = ScannedFiles::Scan(music_, c.threads));
    EXPECT_FALSE(files->Stopped());
    EXPECT_EQ(Contents(*files), serial);
    const int worth = os::ListingThreads(c.threads);  // none under Wine
    EXPECT_EQ(seams.Started(), c.starts < 0 ? worth : std::min(worth, c.starts));
    EXPECT_EQ(seams.Ended(), seams.Started()) << "a listing thread outlived the scan";
    EXPECT_EQ(seams.Folders(), kFolders) << "a folder listed twice or not at all";
  }
}

// Slow listing threads leave most folders to the walk, which lists those
// no thread has begun itself: each is still listed once, and the same files
// come out.
TEST_F(ScanLimits, FoldersTheWalkListsItselfAreListedOnce) {
  const std::vector<std::string> serial = Serial();
  for (const int threads : {2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Seams seams;
    const std::thread::id walk = std::this_thread::get_id();
    std::atomic<int> by_walk{0};
    seams.OnFolder([&](int) {
      if (std::this_thread::get_id() == walk)
        ++by_walk;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    });
    const auto files = ScannedFiles::Scan(music_, threads);
    EXPECT_EQ(Contents(*files), serial);
    EXPECT_GT(by_walk.load(), 0);
    EXPECT_EQ(seams.Folders(), kFolders) << "a folder listed twice or not at all";
    EXPECT_EQ(seams.Ended(), seams.Started());
  }
}

TEST_F(ScanLimits, RunningOutOfMemoryWhileListingIsAClearError) {
  // The number found so far, when there is one, is grouped in thousands.
  const std::regex message(
      "not enough memory to list (the|more than [1-9][0-9]{0,2}(,[0-9]{3})*) "
      "tune files in " +
      std::regex_replace(music_, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)"));
  struct Case {
    int threads, failing_folder;
  };
  for (const Case c :
       {Case{1, 1}, Case{1, 7}, Case{4, 1}, Case{4, 7}, Case{4, 40}, Case{8, kFolders}}) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", failing folder " +
                 std::to_string(c.failing_folder));
    // Which thread lists a folder is a race (the walk lists one no listing
    // thread has begun): tried until a listing thread's failure was seen,
    // when there are several, and each try must end alike.
    const bool listing_threads = c.threads > 1 && os::ListingThreads(c.threads) > 0;
    bool failed_elsewhere = false;
    for (int attempt = 0; attempt < 200 && !failed_elsewhere; ++attempt) {
      Seams seams;
      const std::thread::id walk = std::this_thread::get_id();
      std::atomic<bool> elsewhere{false};
      seams.OnFolder([&](int folder) {
        if (folder != c.failing_folder) return;
        elsewhere = std::this_thread::get_id() != walk;
        throw std::bad_alloc();
      });
      try {
        ScannedFiles::Scan(music_, c.threads);
        ADD_FAILURE() << "the scan ended without the error";
      } catch (const Error& e) {
        EXPECT_TRUE(std::regex_match(e.what(), message)) << e.what();
      }
      EXPECT_EQ(seams.Ended(), seams.Started()) << "a listing thread outlived the scan";
      failed_elsewhere = elsewhere;
      if (!listing_threads) break;
    }
    EXPECT_EQ(failed_elsewhere, listing_threads);
  }
}

TEST_F(ScanLimits, AStopEndsTheListingWithinAboutAFolder) {
  struct Case {
    int threads, stop_at;  // 0: set before the scan begins
  };
  for (const Case c :
       {Case{1, 0}, Case{1, 1}, Case{1, 10}, Case{4, 0}, Case{4, 1}, Case{4, 10}, Case{8, 30}}) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", stop at " + std::to_string(c.stop_at));
    Seams seams;
    std::atomic<bool> stop{c.stop_at == 0};
    std::atomic<int> after{0};  // folders listing once the flag was set
    seams.OnFolder([&](int folder) {
      if (stop) ++after;
      if (folder == c.stop_at) stop = true;
    });
    const auto files = ScannedFiles::Scan(music_, c.threads, &stop);
    EXPECT_TRUE(files->Stopped());
    EXPECT_EQ(files->Count(), 0);
    EXPECT_TRUE(files->LeftOut.empty());
    // Each listing thread and the walk finish at most the folder in hand.
    const int listing = c.threads > 1 ? os::ListingThreads(c.threads) : 0;
    EXPECT_LE(after.load(), c.stop_at == 0 ? 0 : listing > 0 ? listing + 1 : 0);
    EXPECT_EQ(seams.Ended(), seams.Started()) << "a listing thread outlived the scan";
  }
}

TEST_F(ScanLimits, AStopFlagNeverSetChangesNothing) {
  const std::vector<std::string> serial = Serial();
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::atomic<bool> stop{false};
    const auto files = ScannedFiles::Scan(music_, threads, &stop);
    EXPECT_FALSE(files->Stopped());
    EXPECT_EQ(Contents(*files), serial);
  }
}

}  // namespace
}  // namespace tunecairn
