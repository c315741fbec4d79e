// The watch's kept scan against the system's own folder watch: after any
// sequence of a player's changes, each settled cycle leaves both data files
// byte for byte as a fresh run leaves them, with the band edition's fields
// off, on, or following its plug-in file as it comes and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "database/database_lines.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/update_run.h"
#include "run/watch.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

#ifdef _WIN32
constexpr int kQuietMs = 200;  // Wine hands notifications over through its server
constexpr int kSteps = 30;
#else
constexpr int kQuietMs = 30;
constexpr int kSteps = 110;
#endif

// Names that collide, differ in case only, are hidden or are no tunes.
const char* const kFileNames[] = {"a.abc",  "A.abc",    "b.ABC",    "song two.txt", "Song Two.TXT",
                                  "c.abcd", "notes.md", ".dot.abc", "d.Abc",        "e.txt"};
const char* const kFolderNames[] = {"Band", "band", "Live", ".hidden", "Folk Songs", "x", "X"};

class PlayerActions {
 public:
  PlayerActions(std::string music, std::string outside, unsigned seed)
      : music_(std::move(music)), outside_(std::move(outside)), rng_(seed) {}

  // One action of a player on the tree, as described by the returned text.
  std::string Act() {
    const std::vector<fs::path> folders = Entries(true), files = Entries(false);
    switch (Pick(12)) {
      case 0:
      case 1:
      case 10:
        return Write(Pick(folders) / Pick(kFileNames));
      case 2:
        if (!files.empty()) return Write(Pick(files));
        break;
      case 3:
        if (!files.empty()) {
          const fs::path f = Pick(files);
          fs::remove(f);
          return "remove " + f.string();
        }
        break;
      case 4:
        if (!files.empty()) return Move(Pick(files), Pick(folders) / Pick(kFileNames));
        break;
      case 5:
        if (!files.empty()) {  // a case-only rename
          const fs::path f = Pick(files);
          std::string name = f.filename().string();
          for (char& c : name) c = static_cast<char>(c ^ (std::isalpha(c) && Pick(2) ? 0x20 : 0));
          return Move(f, f.parent_path() / name);
        }
        break;
      case 6: {
        const fs::path parent = Pick(folders);
        if (Depth(parent) >= 3) break;
        const fs::path made = parent / Pick(kFolderNames);
        fs::create_directories(made);
        return "mkdir " + made.string();
      }
      case 7:
        if (folders.size() > 1 && Pick(3) == 0) {
          const fs::path f = folders[1 + Pick(folders.size() - 1)];
          fs::remove_all(f);
          return "remove tree " + f.string();
        }
        break;
      case 8:
        if (folders.size() > 1) {
          const fs::path f = folders[1 + Pick(folders.size() - 1)];
          const fs::path to = Pick(folders);
          if (Within(to, f) || Depth(to) >= 3) break;
          return Move(f, to / Pick(kFolderNames));
        }
        break;
      case 11:
        if (!files.empty()) {  // a daylight-saving shift: the tracks stay, the time is new
          const fs::path f = Pick(files);
          testing::SetMTime(f.string(), testing::MTime(f.string()) + 3600);
          return "an hour later " + f.string();
        }
        break;
      case 9: {  // a folder filled elsewhere and moved in, or one moved out
        if (folders.size() > 1 && Pick(2)) {
          const fs::path f = folders[1 + Pick(folders.size() - 1)];
          return Move(f, fs::path(outside_) / ("out" + std::to_string(++made_)));
        }
        const fs::path pack = fs::path(outside_) / ("pack" + std::to_string(++made_));
        for (int i = 0; i < 3; ++i) Write(pack / (i == 2 ? "Sub" : "") / Pick(kFileNames));
        return Move(pack, Pick(folders) / Pick(kFolderNames));
      }
    }
    return "nothing";
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Pick(N)];
  }
  const fs::path& Pick(const std::vector<fs::path>& items) { return items[Pick(items.size())]; }

  // The Music folder itself first, then what is below it.
  std::vector<fs::path> Entries(bool folders) const {
    std::vector<fs::path> out;
    if (folders) out.push_back(music_);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(music_))
      if (e.is_directory() == folders) out.push_back(e.path());
    std::sort(out.begin(), out.end());  // the same actions whatever order the system lists in
    return out;
  }
  int Depth(const fs::path& p) const {
    return static_cast<int>(std::distance(p.lexically_relative(music_).begin(),
                                          p.lexically_relative(music_).end())) -
           (p == fs::path(music_) ? 1 : 0);
  }
  static bool Within(const fs::path& p, const fs::path& folder) {
    const std::string a = p.string(), b = folder.string();
    return a.compare(0, b.size(), b) == 0;
  }
  std::string Write(const fs::path& file) {
    if (fs::is_directory(file)) return "nothing";
    ++made_;
    std::string text;
    for (size_t t = 0, n = 1 + Pick(3); t < n; ++t)
      text += "X:" + std::to_string(t + 1) + "\nT:Tune " + std::to_string(made_) + "\n";
    // Credits for the band edition, some files with none (not drawn from
    // the sequence, so that the actions stay as they were).
    if (made_ % 3 == 0) text += "C:Composer " + std::to_string(made_ % 7) + "\n";
    if (made_ % 4 == 1) text += "%%song-transcriber Scribe " + std::to_string(made_) + "\n";
    WriteFile(file.string(), text);
    // Two seconds apart: the listing's times are whole even seconds.
    testing::SetMTime(file.string(), 1700000000 + 2 * int64_t{made_});
    return "write " + file.string();
  }
  std::string Move(const fs::path& from, const fs::path& to) {
    if (from == to || (fs::exists(to) && !fs::equivalent(from, to))) return "nothing";
    std::error_code ec;
    fs::rename(from, to, ec);
    return "move " + from.string() + " to " + to.string() + (ec ? " (refused)" : "");
  }

  std::string music_, outside_;
  std::mt19937 rng_;
  int made_ = 0;
};

enum class Band { kOff, kOn, kPlugInComesAndGoes };

struct WatchCase {
  unsigned seed;
  Band band;
};

void PrintTo(const WatchCase& c, std::ostream* os) {
  *os << "seed " << c.seed << ", band " << static_cast<int>(c.band);
}

class WatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = GameFolderAt(docs_.Path());
    testing::MakeDirs(folder_.music);
    testing::MakeDirs(docs_ / "Outside");
    for (const char* a : {"kept", "fresh"}) testing::MakeDirs(folder_.plugin_data + "/" + a);
  }
  std::string Files(const std::string& account) {
    const std::string dir = AccountFolderPath(folder_, account);
    return ReadFile(DatabasePath(dir)) + "\n--\n" + ReadFile(PluginDataPath(dir));
  }
  // The band edition's plug-in file, put in place or taken away.
  void PlugIn(bool installed) {
    std::string path = folder_.game;
    for (const char* part : kBandEditionParts) path += std::string("/") + part;
    if (installed) {
      testing::MakeDirs(path.substr(0, path.rfind('/')));
      WriteFile(path, "");
    } else {
      std::remove(path.c_str());
    }
  }
  // The database a watch keeps is the file as a load would take it, line
  // for line, credits included.
  static void ExpectKeptIsTheFile(const KeptDatabase& kept, const std::string& path) {
    ASSERT_TRUE(kept.valid);
    DatabaseLines file;
    file.LoadForRun(path, kept.time_separator);
    EXPECT_EQ(kept.lines.Bytes(), file.Bytes());
    EXPECT_EQ(kept.lines.AsWritten(), file.AsWritten());
    ASSERT_EQ(kept.lines.Count(), file.Count());
    for (int32_t i = 0; i < file.Count(); ++i) {
      const DatabaseLines::Line a = kept.lines[i], b = file[i];
      SCOPED_TRACE(std::string(b.path) + std::string(b.name));
      EXPECT_EQ(a.path, b.path);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.time, b.time);
      EXPECT_EQ(a.size, b.size);
      EXPECT_EQ(a.tracks, b.tracks);
      EXPECT_EQ(a.credits, b.credits);
    }
  }

  // As the watch does after changes: waits until they settle, then runs a
  // cycle with what the watcher named.
  static WatchCycle Settled(os::FolderWatcher& watcher, const WatchInputs& watch,
                            WatchState& state) {
    while (watcher.Wait(kQuietMs)) {
    }
    state.changes = watcher.TakeChanges();
    return RunWatchCycle(watch, {}, &state);
  }

  testing::TempDir docs_;
  GameFolder folder_;
};

class WatchChangesTest : public WatchFixture, public ::testing::WithParamInterface<WatchCase> {
 protected:
  int PlayAgainst(os::FolderWatcher& watcher);
};

// Plays the case's actions against `watcher`, comparing both files with a
// cold run's after every settled cycle; how many cycles listed only what
// changed.
int WatchChangesTest::PlayAgainst(os::FolderWatcher& watcher) {
  const WatchCase c = GetParam();
  PlayerActions player(folder_.music, docs_ / "Outside", c.seed);
  WatchInputs watch;
  watch.game_folder = [this] { return folder_; };
  watch.account = "kept";
  // As the setting "automatic" does: the fields while the plug-in is there.
  if (c.band == Band::kOn) watch.band_fields = [](const GameFolder&) { return true; };
  if (c.band == Band::kPlugInComesAndGoes) watch.band_fields = BandEditionInstalled;
  RunInputs fresh;
  fresh.folder = folder_;
  fresh.account = "fresh";
  WatchState state;
  int partial = 0;
  std::string done;
  for (int step = 0; step < kSteps; ++step) {
    if (c.band == Band::kPlugInComesAndGoes && step % (kSteps / 4) == kSteps / 8) {
      PlugIn(!BandEditionInstalled(folder_));
      done += BandEditionInstalled(folder_) ? "plug-in installed\n" : "plug-in removed\n";
    }
    fresh.band_fields = watch.band_fields && watch.band_fields(folder_);
    for (size_t n = 1 + static_cast<size_t>(step % 3); n > 0; --n) done += player.Act() + "\n";
    const WatchCycle cycle = Settled(watcher, watch, state);
    EXPECT_EQ(cycle.result.accounts.size(), 1u);
    if (cycle.result.accounts.size() != 1u) return partial;
    const RunOutcome& kept = cycle.result.accounts[0].outcome;
    partial += cycle.listed_changes ? 1 : 0;
    if (step % 2) state.scan.Trim();  // as the watch does while it waits
    // A cold run, from nothing but the tune files.
    const std::string fresh_dir = AccountFolderPath(folder_, "fresh");
    std::remove(DatabasePath(fresh_dir).c_str());
    std::remove((fresh_dir + "/" + kStampFileName).c_str());
    const RunOutcome once = RunUpdate(fresh, {});
    EXPECT_NE(kept.end, RunEnd::kFailed) << kept.message;
    EXPECT_EQ(once.end, RunEnd::kFinished) << once.message;
    if (kept.end == RunEnd::kFailed || once.end != RunEnd::kFinished) return partial;
    // An emptied Music folder keeps the watch's Songbook (and empties the
    // cold run's, which had none to keep).
    if (kept.refused == Refusal::kMusicEmpty) continue;
    EXPECT_EQ(kept.end, RunEnd::kFinished) << kept.message;
    EXPECT_EQ(Files("kept"), Files("fresh")) << "after step " << step << ":\n" << done;
    if (Files("kept") != Files("fresh")) return partial;
    const std::string kept_dir = AccountFolderPath(folder_, "kept");
    ExpectKeptIsTheFile(state.databases[kept_dir], DatabasePath(kept_dir));
    if (HasFailure()) {
      ADD_FAILURE() << "after step " << step << ":\n" << done;
      return partial;
    }
  }
  return partial;
}

TEST_P(WatchChangesTest, EverySettledCycleWritesWhatAFreshRunWrites) {
  std::unique_ptr<os::FolderWatcher> watcher = os::WatchFolder(folder_.music);
  ASSERT_EQ(watcher->Note(), "") << "the system's folder watch is not available here";
  const int partial = PlayAgainst(*watcher);
#ifndef _WIN32
  // Most cycles after the first listed only what changed. (The Windows
  // watcher names everything: see watch_win32.cpp.)
  EXPECT_GT(partial, kSteps / 2);
#else
  (void)partial;
#endif
}

// Past the system's limit of folder watches the tree is compared instead:
// the folders it names are enough too.
TEST_P(WatchChangesTest, EverySettledCycleWritesWhatAFreshRunWritesWhenPolling) {
  std::unique_ptr<os::FolderWatcher> watcher = os::PollFolder(folder_.music, "", 20);
  EXPECT_GT(PlayAgainst(*watcher), kSteps / 2);
}

const WatchCase kCases[] = {{1, Band::kOff},
                            {2, Band::kOff},
                            {3, Band::kOff},
                            {4, Band::kOn},
                            {5, Band::kPlugInComesAndGoes},
                            {6, Band::kPlugInComesAndGoes}};

std::string CaseName(const ::testing::TestParamInfo<WatchCase>& info) {
  const char* const band[] = {"FieldsOff", "FieldsOn", "PlugInComesAndGoes"};
  return std::string(band[static_cast<int>(info.param.band)]) + "Seed" +
         std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WatchChangesTest, ::testing::ValuesIn(kCases), CaseName);

// Where a system's notifications are known to fall short (Wine's: folders
// nothing opened since the watch began go unwatched, and the records below a
// folder renamed or moved out keep its old name). No cold run here: its
// listing would open every folder, and so hide the first.
struct Sequence {
  const char* what;
  // Before the watch: (path below Music or "OUT/...", title) per tune file.
  std::vector<std::pair<const char*, const char*>> files;
  // One settled cycle after each: "edit PATH TITLE", "move FROM TO", "mkdir PATH".
  std::vector<const char*> steps;
  const char* held;  // a title the Songbook holds at the end
  const char* gone;  // one it no longer holds
};

const Sequence kSequences[] = {
    {"an edit deep in a folder there before the watch",
     {{"A/B/deep.abc", "Old deep"}},
     {"edit A/B/deep.abc New deep"},
     "New deep",
     "Old deep"},
    {"a folder renamed, another made in its old name, then an edit in the renamed one",
     {{"C/c.abc", "Old c"}, {"top.abc", "Top"}},
     {"move C C2", "mkdir C", "edit C/n.abc Made n", "edit C2/c.abc New c"},
     "New c",
     "Old c"},
    {"a folder moved in, then an edit deep inside it",
     {{"OUT/P/Q/q.abc", "Old q"}, {"top.abc", "Top"}},
     {"move OUT/P P", "edit P/Q/q.abc New q"},
     "New q",
     "Old q"},
    {"a folder moved out, then an edit in another there before the watch",
     {{"D/d.abc", "Moved d"}, {"E/F/e.abc", "Old e"}},
     {"move D OUT/D", "edit E/F/e.abc New e"},
     "New e",
     "Moved d"},
    {"a folder moved out, another made in its name, then an edit in the one outside",
     {{"G/g.abc", "Old g"}, {"top.abc", "Top"}},
     {"move G OUT/G", "mkdir G", "edit G/h.abc Made h", "edit OUT/G/g.abc Outside g"},
     "Made h",
     "Outside g"},
};

class WatchSequenceTest : public WatchFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(WatchSequenceTest, TheSongbookFollows) {
  const Sequence& seq = kSequences[GetParam()];
  SCOPED_TRACE(seq.what);
  const std::string out = docs_ / "Outside";
  const auto at = [&](const std::string& p) {
    return p.compare(0, 4, "OUT/") == 0 ? out + p.substr(3) : folder_.music + "/" + p;
  };
  int64_t written = 1700000000;
  const auto write = [&](const std::string& p, const std::string& title) {
    testing::MakeDirs(fs::path(at(p)).parent_path().string());
    WriteFile(at(p), "X:1\nT:" + title + "\n");
    testing::SetMTime(at(p), written += 2);  // the same size: only the time tells
  };
  for (const auto& [path, title] : seq.files) write(path, title);
  std::unique_ptr<os::FolderWatcher> watcher = os::WatchFolder(folder_.music);
  ASSERT_EQ(watcher->Note(), "");
  WatchInputs watch;
  watch.game_folder = [this] { return folder_; };
  watch.account = "kept";
  WatchState state;

  const auto cycle = [&] { Settled(*watcher, watch, state); };
  cycle();
  for (const std::string step : seq.steps) {
    const size_t a = step.find(' '), b = step.find(' ', a + 1);
    const std::string verb = step.substr(0, a), x = step.substr(a + 1, b - a - 1),
                      y = b == std::string::npos ? "" : step.substr(b + 1);
    if (verb == "edit")
      write(x, y);
    else if (verb == "move")
      fs::rename(at(x), at(y));
    else
      testing::MakeDirs(at(x));
    cycle();
  }
  const std::string songbook = ReadFile(PluginDataPath(AccountFolderPath(folder_, "kept")));
  EXPECT_NE(songbook.find(seq.held), std::string::npos) << songbook;
  EXPECT_EQ(songbook.find(seq.gone), std::string::npos) << songbook;
}

INSTANTIATE_TEST_SUITE_P(Sequences, WatchSequenceTest,
                         ::testing::Range(size_t{0}, std::size(kSequences)));

}  // namespace
}  // namespace tunecairn
