// What the rest of the program relies on from the OS layer; built and run on
// Linux and, built with mingw-w64, under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "common/errors.h"
#include "platform/large_buffer.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "platform/watch_common.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

constexpr int64_t kT0 = 1299320136;  // 2011-03-05 10:15:36 UTC

// Every entry of `folder` by name, as the listing gives it.
std::map<std::string, os::RawEntry> Listed(const std::string& folder) {
  std::map<std::string, os::RawEntry> seen;
  os::RawEntry e;
  os::ListingPtr listing;
  if (os::ListOpen(folder + os::kPathDelim + "*", listing, e) != 0) return seen;
  do seen[e.name] = e;
  while (os::ListNext(*listing, e) == 0);
  os::ListClose(listing);
  return seen;
}

TEST(OsListing, GivesNamesFolderBitsSizesAndUtcTimes) {
  TempDir dir;
  testing::WriteFile(dir / "tune.abc", "12345");
  testing::SetMTime(dir / "tune.abc", kT0);
  testing::MakeDirs(dir / "Sub");
  std::map<std::string, os::RawEntry> seen = Listed(dir.Path());
  ASSERT_EQ(seen.count("tune.abc"), 1u);
  ASSERT_EQ(seen.count("Sub"), 1u);
  EXPECT_EQ(seen["tune.abc"].size, 5u);
  EXPECT_EQ(seen["tune.abc"].mtime_unix, kT0);
  EXPECT_FALSE(seen["tune.abc"].attributes & os::kAttrDirectory);
  EXPECT_TRUE(seen["Sub"].attributes & os::kAttrDirectory);
}

bool EndsInAbc(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".abc") == 0;
}

// The walk's listing: names and kinds as the plain one gives them, times and
// sizes of the files asked for, and each folder's identity as GetFolderId
// gives it, with the listed folder's identity known or not.
TEST(OsListing, WalkListingGivesWhatAWalkNeeds) {
  TempDir dir;
  testing::WriteFile(dir / "tune.abc", "12345");
  testing::SetMTime(dir / "tune.abc", kT0);
  testing::WriteFile(dir / "notes.pdf", "123");
  testing::MakeDirs(dir / "Sub");
  os::FolderId self, sub;
  ASSERT_TRUE(os::GetFolderId(dir.Path(), self));
  ASSERT_TRUE(os::GetFolderId(dir / "Sub", sub));
  for (const bool self_known : {true, false}) {
    SCOPED_TRACE(self_known ? "own identity given" : "own identity unknown");
    std::map<std::string, os::RawEntry> seen;
    os::RawEntry e;
    os::ListingPtr listing;
    ASSERT_EQ(os::ListOpenWalk(dir.Path(), self_known ? &self : nullptr, &EndsInAbc, listing, e),
              0);
    do seen[e.name] = e;
    while (os::ListNext(*listing, e) == 0);
    seen.erase(".");
    seen.erase("..");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["tune.abc"].size, 5u);
    EXPECT_EQ(seen["tune.abc"].mtime_unix, kT0);
    EXPECT_FALSE(seen["tune.abc"].attributes & os::kAttrDirectory);
    EXPECT_FALSE(seen["notes.pdf"].attributes & os::kAttrDirectory);
    EXPECT_TRUE(seen["Sub"].attributes & os::kAttrDirectory);
    // From the listing, no open or call of its own.
    EXPECT_TRUE(seen["Sub"].id_known);
    EXPECT_EQ(seen["Sub"].id, sub);
  }
  os::RawEntry e;
  os::ListingPtr listing;
  EXPECT_NE(os::ListOpenWalk(dir / "nothing", nullptr, nullptr, listing, e), 0);
  EXPECT_FALSE(listing);
}

TEST(OsListing, MissingFolderGivesTheSystemsError) {
  TempDir dir;
  os::RawEntry e;
  os::ListingPtr listing;
  EXPECT_NE(os::ListOpen(dir / "nothing" + os::kPathDelim + "*", listing, e), 0);
  EXPECT_FALSE(listing);
}

TEST(OsFiles, ReplaceByRenameIsAllOrNothing) {
  TempDir dir;
  const std::string target = dir / "data.csv";
  testing::WriteFile(target, "old");
  {
    os::AtomicFile f(target);
    f.Write("half");
  }  // never committed
  EXPECT_EQ(testing::ReadFile(target), "old");
  EXPECT_EQ(testing::ListFolder(dir.Path()), "data.csv");
  os::AtomicFile f(target);
  f.Write(std::string(300000, 'n'));
  f.Commit();
  EXPECT_EQ(testing::ReadFile(target), std::string(300000, 'n'));
  EXPECT_EQ(testing::ListFolder(dir.Path()), "data.csv");
}

TEST(OsFiles, AFileThatWouldComeOutTheSameIsLeftAsItIs) {
  const std::string big(200000, 'b');  // larger than one write buffer
  struct Case {
    const char* what;
    std::string old_bytes, new_bytes;
    bool unchanged;
  } cases[] = {
      {"same bytes", big, big, true},
      {"same and empty", "", "", true},
      {"differs at the start", big, "x" + big.substr(1), false},
      {"differs in the second buffer", big, big.substr(0, 150000) + "x" + big.substr(150001),
       false},
      {"differs in the last byte", big, big.substr(0, big.size() - 1) + "x", false},
      {"new is longer", big, big + "tail", false},
      {"new is shorter", big, big.substr(0, 100000), false},
      {"new is empty", big, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string target = dir / "data.plugindata";
    testing::WriteFile(target, c.old_bytes);
    testing::SetMTime(target, kT0);
    os::AtomicFile f(target, /*keep_when_same=*/true);
    f.Write(c.new_bytes.substr(0, c.new_bytes.size() / 3));
    f.Write(c.new_bytes.substr(c.new_bytes.size() / 3));
    f.Commit();
    EXPECT_EQ(f.Unchanged(), c.unchanged);
    EXPECT_TRUE(testing::ReadFile(target) == c.new_bytes);
    std::map<std::string, os::RawEntry> seen = Listed(dir.Path());
    EXPECT_EQ(seen.count("data.plugindata"), 1u);
    if (c.unchanged) {
      EXPECT_EQ(seen["data.plugindata"].mtime_unix, kT0);  // not even touched
    }
    EXPECT_EQ(testing::ListFolder(dir.Path()), "data.plugindata");
  }
}

TEST(OsFiles, ErrorsNameThePathAndTheSystemsReason) {
  TempDir dir;
  const std::string missing = dir / "no.abc";
  try {
    os::InputFile in(missing, true);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    const std::string text = e.what();
    const std::string head = "Cannot open file \"" + missing + "\": ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_GT(text.size(), head.size());  // the system's reason follows
  }
  EXPECT_THROW(os::AtomicFile(dir / "no/such/folder/x.csv"), EInOutError);
}

TEST(OsFiles, FolderIdentityFollowsTheFolderNotTheSpelling) {
  TempDir dir;
  testing::MakeDirs(dir / "a");
  testing::MakeDirs(dir / "b");
  os::FolderId a1, a2, b;
  ASSERT_TRUE(os::GetFolderId(dir / "a", a1));
  ASSERT_TRUE(os::GetFolderId(dir.Path() + os::kPathDelim + "." + os::kPathDelim + "a", a2));
  ASSERT_TRUE(os::GetFolderId(dir / "b", b));
  EXPECT_EQ(a1, a2);
  EXPECT_FALSE(a1 == b);
  os::FolderId none;
  EXPECT_FALSE(os::GetFolderId(dir / "missing", none));
}

TEST(OsLocks, OneHolderAtATimeAndNothingLeftBehind) {
  TempDir dir;
  testing::WriteFile(dir / "keep.csv", "x");
  std::unique_ptr<os::FolderLock> first, second;
  ASSERT_EQ(os::FolderLock::TryLock(dir.Path(), "t.lock", first), os::FolderLock::Result::kLocked);
  EXPECT_EQ(os::FolderLock::TryLock(dir.Path(), "t.lock", second), os::FolderLock::Result::kBusy);
  first.reset();
  EXPECT_EQ(os::FolderLock::TryLock(dir.Path(), "t.lock", second), os::FolderLock::Result::kLocked);
  second.reset();
  EXPECT_EQ(testing::ListFolder(dir.Path()), "keep.csv");
  EXPECT_EQ(os::FolderLock::TryLock(dir / "missing", "t.lock", first),
            os::FolderLock::Result::kUnavailable);
}

TEST(OsWatch, AChangeOrAWakeUpEndsTheWaitAndNothingElseDoes) {
  TempDir t;
  std::unique_ptr<os::FolderWatcher> w = os::WatchFolder(t.Path());
  EXPECT_FALSE(w->Wait(300)) << "nothing changed";
  testing::WriteFile(t / "new.abc", "X:1\n");
  EXPECT_TRUE(w->Wait(20000)) << "a new file";
  while (w->Wait(500)) {
  }
  // The player's "Update now": the wait ends as if a change had come, once.
  os::WakeWatchers();
  EXPECT_TRUE(w->Wait(60000));
  EXPECT_FALSE(w->Wait(300)) << "a wake-up is taken once";
  // One that came while nobody waited is kept for the next wait.
  os::WakeWatchers();
  std::unique_ptr<os::FolderWatcher> later = os::WatchFolder(t.Path());
  EXPECT_TRUE(later->Wait(60000));
}

TEST(OsProcesses, TellsALiveProcessFromAnEndedOne) {
  EXPECT_TRUE(os::ProcessAlive(os::raw::ProcessId()));
  EXPECT_FALSE(os::ProcessAlive(0x7ffffff0u));  // far beyond any process number in use
}

// Polling a tree that takes long to list pauses long enough that listing it
// takes at most a thirtieth of the processor's time.
// Large blocks are the whole size asked for, every byte of it theirs, on
// either side of a page, a huge page and the size where they begin.
TEST(OsMemory, LargeBlocksHoldEveryByteAskedFor) {
  const size_t huge = size_t{2} << 20;
  for (const size_t bytes : {size_t{1}, size_t{4095}, size_t{4097}, kLargeBuffer - 1,
                             kLargeBuffer + 1, huge - 1, huge, huge + 1, 3 * huge + 12345}) {
    SCOPED_TRACE(bytes);
    auto* first = static_cast<unsigned char*>(os::AllocateLarge(bytes));
    auto* second = static_cast<unsigned char*>(os::AllocateLarge(bytes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0xA5, bytes);
    std::memset(second, 0x5A, bytes);
    EXPECT_EQ(first[0], 0xA5);
    EXPECT_EQ(first[bytes - 1], 0xA5);
    EXPECT_EQ(second[bytes - 1], 0x5A);
    os::FreeLarge(first, bytes);
    // The other block outlives its neighbour's end.
    second[0] = 1;
    second[bytes - 1] = 2;
    EXPECT_EQ(second[bytes - 1], 2);
    os::FreeLarge(second, bytes);
  }
}

// A vector grows across the size where its blocks become large ones, and
// shrinks back, keeping what it holds.
TEST(OsMemory, LargeVectorsKeepTheirItemsAcrossTheThreshold) {
  LargeVector<uint32_t> v;
  const size_t past = 3 * kLargeBuffer / sizeof(uint32_t) + 7;
  for (size_t i = 0; i < past; ++i) v.push_back(static_cast<uint32_t>(i * 2654435761u));
  for (size_t i = 0; i < past; i += 4099) ASSERT_EQ(v[i], static_cast<uint32_t>(i * 2654435761u));
  EXPECT_EQ(v.back(), static_cast<uint32_t>((past - 1) * 2654435761u));
  v.resize(100);
  v.shrink_to_fit();
  EXPECT_EQ(v[99], static_cast<uint32_t>(99 * 2654435761u));
  LargeBytes bytes(kLargeBuffer * 5 + 3);
  std::memset(bytes.get(), 'x', bytes.size());
  LargeBytes moved = std::move(bytes);
  EXPECT_EQ(bytes.get(), nullptr);
  EXPECT_EQ(moved.get()[moved.size() - 1], 'x');
}

TEST(PollingWatcher, PausesSoThatListingTakesAtMostAThirtieth) {
  struct Case {
    int64_t cost, pause;
  } cases[] = {{0, 3000}, {20, 3000}, {96, 3000}, {97, 3007}, {1000, 31000}, {5000, 155000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost);
    EXPECT_EQ(os::PollPauseMs(c.cost), c.pause);
    EXPECT_LE(c.cost * 30, c.cost + os::PollPauseMs(c.cost));
  }
}

// The polling watcher names the folders whose own entries changed (a new,
// removed or rewritten entry, a folder made or gone), and none other: a
// kept scan lists only those again.
TEST(PollingWatcher, NamesTheFoldersWhoseEntriesChanged) {
  TempDir t;
  for (const char* d : {"A", "B", "B/Deep", ".hidden"}) testing::MakeDirs(t / d);
  testing::WriteFile(t / "A/a.abc", "X:1\n");
  testing::WriteFile(t / "B/Deep/d.abc", "X:1\n");
  testing::SetMTime(t / "A/a.abc", 1700000000);
  // Folders' own times as a listing of their parent gives them: kept apart
  // from the changes below them.
  const auto settle_times = [&t] {
    for (const char* d : {"A", "B/Deep", "B", ".hidden"}) testing::SetMTime(t / d, 1700000000);
  };
  settle_times();
  std::unique_ptr<os::FolderWatcher> w = os::PollFolder(t.Path(), "", 20);
  ASSERT_TRUE(w->NamesChanges());
  EXPECT_TRUE(w->TakeChanges().everything) << "the first changes name everything";
  const auto named = [&w] {
    std::string got;
    while (w->Wait(200)) {
    }
    const os::FolderChanges c = w->TakeChanges();
    if (c.everything) return std::string("everything");
    for (const std::string& f : c.listed) got += f + " ";
    return got;
  };
  EXPECT_EQ(named(), "") << "nothing changed";
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* named;
  } cases[] = {
      {"a file rewritten", [&] { testing::SetMTime(t / "A/a.abc", 1700000002); }, "/A/ "},
      {"a file made deep down",
       [&] {
         testing::WriteFile(t / "B/Deep/e.abc", "X:2\n");
         settle_times();
       },
       "/B/Deep/ "},
      {"a folder made", [&] { testing::MakeDirs(t / "C"); }, "/ /C/ "},
      {"a folder gone", [&] { testing::RemoveTree(t / "B"); }, "/ /B/ /B/Deep/ "},
      {"a hidden folder's tune",
       [&] {
         testing::WriteFile(t / ".hidden/h.abc", "X:1\n");
         testing::SetMTime(t / ".hidden", 1700000000);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(named(), c.named);
  }
  // The root gone: nothing can be told below it.
  testing::RemoveTree(t.Path());
  EXPECT_EQ(named(), "everything");
}

}  // namespace
}  // namespace tunecairn
