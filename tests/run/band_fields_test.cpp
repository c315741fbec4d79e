// The band edition's fields through whole runs: where they are written,
// what the cache keeps of them, and what a change of the setting costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "database/database_lines.h"
#include "database/written_stamp.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/several_accounts.h"
#include "run/update_run.h"
#include "run/watch.h"
#include "setup/setup.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::ReadFile;
using testing::WriteFile;

constexpr int64_t kT0 = 1299320136;
constexpr const char* kGame = "The Lord of the Rings Online";

TEST(BandEdition, IsFoundByItsPluginFileInAnyLetterCase) {
  struct Case {
    std::vector<std::string> files, folders;
    bool installed;
  } cases[] = {
      {{"Plugins/ChiranBB/SongbookBB.plugin"}, {}, true},
      {{"plugins/chiranbb/songbookbb.plugin"}, {}, true},
      {{"PLUGINS/ChiranBB/SONGBOOKBB.PLUGIN"}, {}, true},
      {{"Plugins/ChiranBB/SongbookBB.plugin.bak"}, {}, false},
      {{"Plugins/ChiranBB/Songbook.plugin"}, {}, false},  // the plain edition
      {{"Plugins/Other/SongbookBB.plugin"}, {}, false},
      {{"SongbookBB.plugin"}, {}, false},
      {{}, {"Plugins/ChiranBB/SongbookBB.plugin"}, false},  // a folder is no plug-in
      {{}, {"Plugins/ChiranBB/SongbookBB"}, false},         // its code without its file
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? (c.folders.empty() ? "" : c.folders[0]) : c.files[0]);
    testing::TempDir docs;
    testing::MakeDirs(docs / (std::string(kGame) + "/Music"));
    for (const std::string& f : c.folders) testing::MakeDirs(docs / (std::string(kGame) + "/" + f));
    for (const std::string& f : c.files) WriteFile(docs / (std::string(kGame) + "/" + f), "");
    const GameFolder folder = GameFolderAt(docs.Path());
    EXPECT_EQ(BandEditionInstalled(folder), c.installed);
    EXPECT_EQ(UseBandFields(folder, BandFieldsChoice::kAuto), c.installed);
    EXPECT_TRUE(UseBandFields(folder, BandFieldsChoice::kOn));
    EXPECT_FALSE(UseBandFields(folder, BandFieldsChoice::kOff));
  }
  EXPECT_FALSE(BandEditionInstalled(GameFolder()));
}

class BandRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = docs_ / kGame;
    testing::MakeDirs(game_ + "/Music");
    folder_ = GameFolderAt(docs_.Path());
    Tune("Band/quartet.abc",
         "%%song-composer Dvorak\nC:Antonin\nZ:Zed\n%%song-transcriber Scribe\n"
         "X:1\nT:Violin\nX:2\nT:Viola\nX:3\nT:Cello\nX:4\nT:Bass\n");
    Tune("Band/duet.abc", "X:1\nT:Lute\nC: Bach % the elder\nZ: Me\nX:2\nT:Horn\n");
    Tune("solo.abc", "X:1\nT:Solo\n");
  }
  void Tune(const std::string& rel, const std::string& bytes, int64_t mtime = kT0) {
    WriteFile(game_ + "/Music/" + rel, bytes);
    testing::SetMTime(game_ + "/Music/" + rel, mtime);
  }
  std::string Account(const std::string& name) {
    const std::string dir = AccountFolderPath(folder_, name);
    testing::MakeDirs(dir);
    return dir;
  }
  // A run of `account`, its files read through `cache`.
  RunOutcome Run(const std::string& account, bool band, TuneReadCache& cache) {
    RunInputs in;
    in.folder = folder_;
    in.account = account;
    in.band_fields = band;
    in.cache = &cache;
    return RunUpdate(in, {});
  }
  // Tune files a run read.
  int64_t Reads(const std::string& account, bool band) {
    TuneReadCache cache;
    EXPECT_EQ(Run(account, band, cache).end, RunEnd::kFinished);
    return cache.Reads();
  }
  std::string Files(const std::string& dir) {
    return ReadFile(DatabasePath(dir)) + "\n----\n" + ReadFile(PluginDataPath(dir));
  }

  testing::TempDir docs_;
  std::string game_;
  GameFolder folder_;
};

TEST_F(BandRunTest, FieldsOnWriteThemAndAWarmRunReadsNothing) {
  const std::string dir = Account("a");
  EXPECT_EQ(Reads("a", true), 3);
  const std::string data = ReadFile(PluginDataPath(dir));
  for (const char* expected : {
           "\t\t\t[\"Filename\"] = \"quartet\",\r\n\t\t\t[\"Artist\"] = \"Dvorak\",\r\n"
           "\t\t\t[\"Transcriber\"] = \"Scribe\",\r\n\t\t\t[\"Partcounts\"] = \"D\",\r\n"
           "\t\t\t[\"Setups\"] =\r\n\t\t\t{\r\n\t\t\t\t[1] = \"ABCD\"\r\n\t\t\t},\r\n"
           "\t\t\t[\"Tracks\"] =\r\n",
           "[\"Artist\"] = \"Bach\",\r\n\t\t\t[\"Transcriber\"] = \"Me\",\r\n"
           "\t\t\t[\"Partcounts\"] = \"B\",",
           "[\"Filename\"] = \"solo\",\r\n\t\t\t[\"Partcounts\"] = \"A\",",
       })
    EXPECT_NE(data.find(expected), std::string::npos) << expected << "\nin\n" << data;
  const std::string database = ReadFile(DatabasePath(dir));
  EXPECT_NE(
      database.find(";1;\"Violin\";2;\"Viola\";3;\"Cello\";4;\"Bass\";\"%Dvorak%Scribe\"\r\n"),
      std::string::npos)
      << database;
  EXPECT_NE(database.find(";1;\"Solo\";\"%%\"\r\n"), std::string::npos) << database;
  WrittenStamp stamp;
  ASSERT_TRUE(ReadStamp(dir + os::kPathDelim + kStampFileName, stamp));
  EXPECT_EQ(stamp.form, kBandFieldsForm);

  // Warm: nothing read, nothing changed; one file changed: that file alone.
  const std::string before = Files(dir);
  EXPECT_EQ(Reads("a", true), 0);
  EXPECT_EQ(Files(dir), before);
  Tune("solo.abc", "X:1\nT:Solo\nC:New\n", kT0 + 60);
  EXPECT_EQ(Reads("a", true), 1);
  EXPECT_NE(ReadFile(PluginDataPath(dir)).find("[\"Artist\"] = \"New\""), std::string::npos);
  EXPECT_EQ(Reads("a", true), 0);
}

TEST_F(BandRunTest, FieldsOffGiveTheFilesOfARunThatNeverHadThem) {
  const std::string plain = Account("plain"), band = Account("band");
  EXPECT_EQ(Reads("plain", false), 3);
  const std::string never = Files(plain);
  EXPECT_EQ(never.find("Artist"), std::string::npos);
  EXPECT_EQ(never.find("Partcounts"), std::string::npos);
  EXPECT_EQ(never.find("%%"), std::string::npos);
  WrittenStamp stamp;
  ASSERT_TRUE(ReadStamp(plain + os::kPathDelim + kStampFileName, stamp));
  EXPECT_EQ(stamp.form, 0u);

  EXPECT_EQ(Reads("band", true), 3);
  EXPECT_NE(Files(band), never);
  // Off again: the tracks the cache holds serve, and both files are as if
  // the fields had never been; the form in the stamp follows.
  EXPECT_EQ(Reads("band", false), 0);
  EXPECT_EQ(Files(band), never);
  ASSERT_TRUE(ReadStamp(band + os::kPathDelim + kStampFileName, stamp));
  EXPECT_EQ(stamp.form, 0u);
  EXPECT_EQ(Reads("band", false), 0);
  EXPECT_EQ(Files(band), never);
}

// A watch keeps the scan and the database between its cycles; with the
// fields on, and turned on or off between cycles, each cycle writes what a
// fresh run writes, also when a save changes only a file's credits. The
// database it keeps carries the credits, so a cycle reads only the file
// saved; once the fields come on, the lines kept without credits make it
// read every file once, as the file itself would.
TEST_F(BandRunTest, AWatchThatKeepsItsStateWritesWhatAFreshRunWrites) {
  const std::string dir = Account("a");
  bool band = false;
  WatchInputs in;
  in.game_folder = [this] { return folder_; };
  in.account = "a";
  in.band_fields = [&band](const GameFolder&) { return band; };
  WatchState state;
  int64_t t = kT0;
  int step = 0;
  for (const bool next : {false, false, true, true, true, false, false, true}) {
    const bool came_on = next && (!band || step == 0);
    band = next;
    t += 60;
    Tune("solo.abc", "X:1\nT:Solo\nC:Composer " + std::to_string(++step) + "\n", t);
    const WatchCycle cycle = RunWatchCycle(in, {}, &state);
    EXPECT_EQ(cycle.reads, step == 1 || came_on ? 3 : 1) << "step " << step << ", fields " << band;
    const KeptDatabase& kept = state.databases[dir];
    EXPECT_TRUE(kept.valid) << "step " << step;
    DatabaseLines file;
    file.LoadForRun(DatabasePath(dir), kept.time_separator);
    ASSERT_EQ(kept.lines.Count(), file.Count());
    for (int32_t i = 0; i < file.Count(); ++i) {
      EXPECT_EQ(kept.lines[i].tracks, file[i].tracks) << "step " << step << ", line " << i;
      EXPECT_EQ(kept.lines[i].credits, file[i].credits) << "step " << step << ", line " << i;
    }
    const std::string fresh = Account("fresh");
    for (const std::string& f :
         {DatabasePath(fresh), PluginDataPath(fresh), fresh + os::kPathDelim + kStampFileName})
      if (os::FileExists(f)) os::RemoveFile(f);
    TuneReadCache cache;
    ASSERT_EQ(Run("fresh", band, cache).end, RunEnd::kFinished);
    EXPECT_EQ(Files(dir), Files(fresh)) << "step " << step << ", fields " << band;
  }
}

// With the fields on, a save that leaves a file's tunes and credits as they
// were writes the database alone (the data file would come out the same);
// one that changes only its credits writes the data file too. Both for a
// one-shot run and for a watch that keeps its state.
TEST_F(BandRunTest, ASaveThatKeepsTunesAndCreditsWritesTheDatabaseAlone) {
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "watch" : "one-shot");
    const std::string account = watch ? "w" : "o";
    const std::string dir = Account(account);
    WatchInputs in;
    in.game_folder = [this] { return folder_; };
    in.account = account;
    in.band_fields = [](const GameFolder&) { return true; };
    WatchState state;
    const auto update = [&] {
      if (watch) return RunWatchCycle(in, {}, &state).reads;
      TuneReadCache cache;
      EXPECT_EQ(Run(account, true, cache).end, RunEnd::kFinished);
      return cache.Reads();
    };
    Tune("Band/duet.abc", "X:1\nT:Lute\nC: Bach % the elder\nZ: Me\nX:2\nT:Horn\n", kT0);
    update();
    testing::SetMTime(PluginDataPath(dir), kT0);
    const std::string data = ReadFile(PluginDataPath(dir));
    Tune("Band/duet.abc", "X:1\nT:Lute\nC: Bach % the younger\nZ: Me\nX:2\nT:Horn\n", kT0 + 60);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(testing::MTime(PluginDataPath(dir)), kT0) << "the data file was written again";
    EXPECT_EQ(ReadFile(PluginDataPath(dir)), data);
    EXPECT_NE(ReadFile(DatabasePath(dir)).find("2011-03-05 10:16:36"), std::string::npos)
        << ReadFile(DatabasePath(dir));
    Tune("Band/duet.abc", "X:1\nT:Lute\nC: Handel\nZ: Me\nX:2\nT:Horn\n", kT0 + 120);
    EXPECT_EQ(update(), 1);
    EXPECT_NE(ReadFile(PluginDataPath(dir)).find("[\"Artist\"] = \"Handel\""), std::string::npos);
    EXPECT_NE(ReadFile(DatabasePath(dir)).find(";\"%Handel%Me\"\r\n"), std::string::npos);
  }
}

TEST_F(BandRunTest, ACacheWithoutCreditsIsReadAgainOnceWhenTheFieldsComeOn) {
  // A cache as older versions (and runs without the fields) write it: it
  // says nothing of composers, so each file is read once, then never.
  const std::string dir = Account("a");
  EXPECT_EQ(Reads("a", false), 3);
  const std::string older = ReadFile(DatabasePath(dir));
  EXPECT_EQ(Reads("a", true), 3);
  EXPECT_NE(ReadFile(PluginDataPath(dir)).find("Dvorak"), std::string::npos);
  EXPECT_EQ(Reads("a", true), 0);
  // The same cache put back (an older version ran meanwhile): read once more.
  WriteFile(DatabasePath(dir), older);
  EXPECT_EQ(Reads("a", true), 3);
  EXPECT_EQ(Reads("a", true), 0);
}

TEST_F(BandRunTest, EveryAccountGetsTheFieldsFromOneReadOfEachFile) {
  const std::string a = Account("a"), b = Account("b");
  TuneReadCache cache;
  const AllAccountsResult all =
      RunAllAccounts(folder_, true, {}, cache, -1, /*allow_empty=*/false, /*band_fields=*/true);
  ASSERT_EQ(all.accounts.size(), 2u);
  EXPECT_EQ(cache.Reads(), 3);
  EXPECT_EQ(Files(a), Files(b));
  EXPECT_NE(ReadFile(PluginDataPath(b)).find("[\"Artist\"] = \"Dvorak\""), std::string::npos);
}

#ifndef _WIN32
TEST_F(BandRunTest, AFileThatCannotBeReadKeepsItsLinesCredits) {
  const std::string dir = Account("a");
  EXPECT_EQ(Reads("a", true), 3);
  // Changed, then swapped for a FIFO another process holds open after the
  // scan: it cannot be read this time.
  const std::string path = game_ + "/Music/Band/duet.abc";
  Tune("Band/duet.abc", "X:1\nT:Lute\nC:Changed\nX:2\nT:Horn\n", kT0 + 60);
  int writer = -1;
  RunHooks hooks;
  hooks.pass_begin = [&](int32_t) {
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
  };
  RunInputs in;
  in.folder = folder_;
  in.account = "a";
  in.band_fields = true;
  const RunOutcome out = RunUpdate(in, hooks);
  if (writer >= 0) close(writer);
  EXPECT_EQ(out.end, RunEnd::kFinished) << out.error;
  ASSERT_EQ(out.left_out.size(), 1u);
  // Its last known tunes and composer stay until it can be read.
  EXPECT_NE(ReadFile(PluginDataPath(dir)).find("\"Bach\""), std::string::npos);
  EXPECT_NE(ReadFile(DatabasePath(dir)).find(";\"%Bach%Me\"\r\n"), std::string::npos);
  unlink(path.c_str());
  Tune("Band/duet.abc", "X:1\nT:Lute\nC:Changed\nX:2\nT:Horn\n", kT0 + 60);
  EXPECT_EQ(Reads("a", true), 1);
  EXPECT_NE(ReadFile(PluginDataPath(dir)).find("\"Changed\""), std::string::npos);
}
#endif

// Beside the remembered documents folder: ~/.config/tunecairn/ on Linux,
// %APPDATA%\Tunecairn\ on Windows, with the system's line end.
TEST(BandFieldsSetting, TheWindowsChoiceIsRememberedAndTheOptionOverridesIt) {
  testing::TempDir root;
  FinderEnvironment env;
  env.home = root.Path();
#ifdef _WIN32
  env.app_data = testing::NativePath(root / "appdata");
  const std::string kept = root / "appdata/Tunecairn/band-fields";
  const std::string eol = "\r\n";
#else
  env.xdg_config_home = root / "config";
  env.search_prefixes = true;
  const std::string kept = root / "config/tunecairn/band-fields";
  const std::string eol = "\n";
#endif
  const SetupContext setup(env);
  testing::MakeDirs(root / (std::string("docs/") + kGame + "/Music"));
  const GameFolder plain = GameFolderAt(root / "docs");
  EXPECT_EQ(setup.RememberedBandFields(), BandFieldsChoice::kAuto);
  EXPECT_FALSE(setup.BandFieldsFor(plain));
  setup.RememberBandFields(BandFieldsChoice::kOn);
  EXPECT_EQ(ReadFile(kept), "on" + eol);
  EXPECT_EQ(SetupContext(env).RememberedBandFields(), BandFieldsChoice::kOn);
  EXPECT_TRUE(setup.BandFieldsFor(plain));
  EXPECT_FALSE(setup.BandFieldsFor(plain, BandFieldsChoice::kOff));
  const auto follow = setup.FollowBandFields(BandFieldsChoice::kAuto);
  EXPECT_TRUE(follow(plain));
  setup.RememberBandFields(BandFieldsChoice::kOff);
  EXPECT_EQ(ReadFile(kept), "off" + eol);
  EXPECT_FALSE(follow(plain));  // asked anew at each cycle
  EXPECT_TRUE(setup.BandFieldsFor(plain, BandFieldsChoice::kOn));
  setup.RememberBandFields(BandFieldsChoice::kAuto);
  EXPECT_FALSE(testing::Exists(kept));
  // Either line end reads, as does an edit without one; other words do not.
  for (const char* text : {"off\n", "off\r\n", "off"}) {
    WriteFile(kept, text);
    EXPECT_EQ(setup.RememberedBandFields(), BandFieldsChoice::kOff) << text;
  }
  WriteFile(kept, "maybe\n");
  EXPECT_EQ(setup.RememberedBandFields(), BandFieldsChoice::kAuto);
  // Nowhere to keep it (no %APPDATA%, no home): nothing written, nothing fails.
  const SetupContext nowhere{FinderEnvironment()};
  nowhere.RememberBandFields(BandFieldsChoice::kOn);
  EXPECT_EQ(nowhere.RememberedBandFields(), BandFieldsChoice::kAuto);
}

}  // namespace
}  // namespace tunecairn
