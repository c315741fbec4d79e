// Scans in a child process under a real limit on address space: each ends
// with the files or a clear error, never a signal.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TUNECAIRN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TUNECAIRN_SANITIZED 1
#endif
#endif

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

// This process's address space now, in bytes; 0 when unknown.
[[maybe_unused]] size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kb = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kb) return kb * 1024;
  return 0;
}

// How a child scan ended.
enum Outcome { kListed = 0, kClearError = 1, kOtherError = 2, kWrongFiles = 3, kFolderNamed = 4 };

TEST(ScanLimitsPosix, ShortOfAddressSpaceTheScanListsOrSaysSo) {
#ifdef TUNECAIRN_SANITIZED
  GTEST_SKIP() << "a sanitizer reserves more address space than any limit here";
#else
  TempDir dir;
  const std::string music = dir / "Music";
  int expected = 0;
  for (int f = 0; f < 40; ++f)
    for (int t = 0; t < 150; ++t, ++expected)
      WriteFile(music + "/folder " + std::to_string(f) + "/a rather long tune name " +
                    std::to_string(t) + ".abc",
                "");
  const size_t base = AddressSpace();
  ASSERT_GT(base, 0u);
  std::map<int, int> outcomes;
  for (int step = 0; step < 20; ++step) {
    // Room for part of the listing, then for a few listing threads' stacks.
    const size_t room =
        static_cast<size_t>(step < 10 ? step * 96 : (step - 9) * 4096) * size_t{1024};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const size_t limit = base + (size_t{64} << 20);
      const rlimit r{limit, limit};
      if (setrlimit(RLIMIT_AS, &r) != 0) _exit(kOtherError);
      // Whatever the heap held free before, the scan gets `room` and no more:
      // all there is is taken, and that much given back.
      struct Block {
        Block* next;
        size_t size;
      };
      Block* held = nullptr;
      for (size_t size : {size_t{64} << 10, size_t{256}})
        while (void* p = std::malloc(size)) held = new (p) Block{held, size};
      for (size_t freed = 0; held && freed < room;) {
        Block* next = held->next;
        freed += held->size;
        std::free(held);
        held = next;
      }
      try {
        const auto files = ScannedFiles::Scan(music, 8);
        _exit(files->Count() == expected ? kListed
              : files->LeftOut.empty()   ? kWrongFiles
                                         : kFolderNamed);
      } catch (const Error&) {
        _exit(kClearError);
      } catch (const std::exception& e) {
        const char* what = e.what();
        if (write(2, what, strlen(what)) < 0) _exit(kOtherError);
        _exit(kOtherError);
      } catch (...) {
        _exit(kOtherError);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << room << " bytes of room: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == kListed || code == kClearError || code == kFolderNamed)
        << room << " bytes of room: outcome " << code;
    ++outcomes[code];
  }
  // The limits reach from failing to listing.
  EXPECT_GT(outcomes[kListed], 0);
  EXPECT_GT(outcomes[kClearError] + outcomes[kFolderNamed], 0);
#endif
}

}  // namespace
}  // namespace tunecairn
