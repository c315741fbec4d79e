#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "catalogue/folder_prefetch.h"
#include "common/tunecairn_utils.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "run/status_texts.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"
#include "ui/folder_menu.h"
#include "ui/gui_options.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::RecordingView;
using testing::TempDir;
using testing::WriteFile;

constexpr int64_t kT0 = 1299320136;  // 2011-03-05 10:15:36 UTC, an even second

// A documents folder with the game's Music and PluginData folders.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = docs_ / "The Lord of the Rings Online";
    testing::MakeDirs(game_ + "/Music");
    testing::MakeDirs(game_ + "/PluginData");
  }

  void Account(const std::string& name) { testing::MakeDirs(game_ + "/PluginData/" + name); }
  std::string AllServers(const std::string& name) {
    return testing::NativePath(game_ + "/PluginData/" + name + "/AllServers");
  }
  std::string Game(const std::string& rel) { return testing::NativePath(game_ + "/" + rel); }
  void Tune(const std::string& rel, const std::string& bytes, int64_t mtime = kT0) {
    WriteFile(game_ + "/Music/" + rel, bytes);
    testing::SetMTime(game_ + "/Music/" + rel, mtime);
  }
  std::unique_ptr<TFormTunecairnMain> Start() {
    auto form = std::make_unique<TFormTunecairnMain>(view_);
    form->Create(SetupContext().Choose(docs_.Path()));
    return form;
  }

  TempDir docs_;
  std::string game_;
  RecordingView view_;
};

TEST_F(FormTest, StartUpListsAccountsSortedAndSelectsTheFirst) {
  for (const char* a : {"bob", "Alice", "carol", ".hidden"}) Account(a);
  WriteFile(game_ + "/PluginData/file.txt", "");
  auto form = Start();
  EXPECT_EQ(form->Accounts, (std::vector<std::string>{"Alice", "bob", "carol"}));
  EXPECT_EQ(form->State().accounts, form->Accounts);
  EXPECT_EQ(form->State().selected, 0);
  EXPECT_EQ(form->SelectedAccount(), "Alice");
  EXPECT_EQ(form->Folder().music, Game("Music"));
  EXPECT_EQ(form->Folder().plugin_data, Game("PluginData"));
  EXPECT_TRUE(Exists(AllServers("Alice") + "/SongbookData.preferred"));
  EXPECT_FALSE(Exists(AllServers("bob")));
  const WindowState& s = form->State();
  EXPECT_TRUE(s.ignore_checked);
  EXPECT_EQ(s.button_caption, "&Start");
  EXPECT_TRUE(s.button_enabled);
  EXPECT_EQ(s.active, Control::kButtonStartStop);
  EXPECT_FALSE(s.gauge_visible);
  EXPECT_EQ(s.status, "");
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(FormTest, PreferredMarkerDecidesAndMovesWithTheChoice) {
  for (const char* a : {"bob", "Alice", "carol"}) Account(a);
  WriteFile(AllServers("carol") + "/SongbookData.preferred", "");
  WriteFile(AllServers("bob") + "/SongbookData.preferred", "content");
  auto form = Start();
  EXPECT_EQ(form->State().selected, 1);                                    // bob comes before carol
  EXPECT_EQ(ReadFile(AllServers("bob") + "/SongbookData.preferred"), "");  // cut to 0
  EXPECT_FALSE(Exists(AllServers("carol") + "/SongbookData.preferred"));

  form->AccountChosen(2);
  EXPECT_EQ(form->SelectedAccount(), "carol");
  EXPECT_TRUE(Exists(AllServers("carol") + "/SongbookData.preferred"));
  EXPECT_FALSE(Exists(AllServers("bob") + "/SongbookData.preferred"));
  EXPECT_EQ(form->State().active, Control::kButtonStartStop);
}

// Opening the window and running over an unchanged library leaves the
// account folder as it was: no marker, data file or temporary file is
// written, not even for a moment. A change is written as before.
TEST_F(FormTest, ARunThatChangesNothingWritesNothing) {
  Account("a");
  Tune("t.abc", "X:1\nT:One\n");
  Start()->StartStopClicked();
  const std::string acc = AllServers("a");
  const std::vector<std::string> files = {acc + "/SongbookData.preferred",
                                          acc + "/SongbookData.csv",
                                          acc + "/SongbookData.plugindata", acc};
  for (const std::string& f : files) testing::SetMTime(f, kT0);
  const std::string listed = testing::ListFolder(acc);
  auto form = Start();
  form->StartStopClicked();
  ASSERT_EQ(form->State().last_run, RunEnd::kFinished);
  for (const std::string& f : files) {
#ifdef _WIN32
    // The lock file, made and deleted by each run, still touches the folder.
    if (f == acc) continue;
#endif
    EXPECT_EQ(testing::MTime(f), kT0) << f;
  }
  EXPECT_EQ(testing::ListFolder(acc), listed);

  Tune("t.abc", "X:1\nT:Two\n", kT0 + 60);
  form->StartStopClicked();
  EXPECT_NE(ReadFile(acc + "/SongbookData.plugindata").find("\"Two\""), std::string::npos);
  EXPECT_NE(testing::MTime(acc), kT0);
  EXPECT_EQ(testing::MTime(acc + "/SongbookData.preferred"), kT0);
}

TEST_F(FormTest, FolderNamedLikeTheMarkerIsNoMarker) {
  for (const char* a : {"a", "b"}) Account(a);
  testing::MakeDirs(AllServers("b") + "/SongbookData.preferred");
  auto form = Start();
  EXPECT_EQ(form->State().selected, 0);
}

TEST_F(FormTest, WithoutAnAccountStartMakesNothing) {
  Tune("a.abc", "X:1\n");
  auto form = Start();
  EXPECT_EQ(form->State().selected, -1);
  EXPECT_TRUE(form->State().no_account);
  EXPECT_FALSE(form->State().button_enabled);
  EXPECT_EQ(form->State().status, kNoAccountMessage);
  form->StartStopClicked();  // Enter, or a click the view let through
  EXPECT_EQ(form->State().last_run, RunEnd::kNone);
  // Even the handler itself, called directly, makes no folder.
  form->ButtonStartStopClick();
  EXPECT_EQ(form->State().last_run, RunEnd::kRefused);
  EXPECT_EQ(form->State().last_refusal, Refusal::kNoAccount);
  EXPECT_EQ(form->State().status, kNoAccountMessage);
  EXPECT_FALSE(form->State().button_enabled);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(testing::ListFolder(game_ + "/PluginData"), "");
  // The game made the account meanwhile: a new start offers it.
  Account("a");
  auto again = Start();
  EXPECT_FALSE(again->State().no_account);
  EXPECT_TRUE(again->State().button_enabled);
  EXPECT_EQ(again->State().status, "");
}

TEST_F(FormTest, AnAccountFolderGoneSinceTheStartIsNotMadeAgain) {
  Account("a");
  Tune("a.abc", "X:1\n");
  auto form = Start();
  testing::RemoveTree(game_ + "/PluginData/a");
  form->StartStopClicked();
  EXPECT_EQ(form->State().last_run, RunEnd::kRefused);
  EXPECT_EQ(form->State().last_refusal, Refusal::kNoAccount);
  EXPECT_FALSE(Exists(game_ + "/PluginData/a"));
  form->AccountChosen(0);  // chosen again: no marker, no folder
  EXPECT_FALSE(Exists(game_ + "/PluginData/a"));
}

// An empty Music folder (the card out, its mount point left): the window
// asks before it empties a Songbook that holds songs, and keeps it by default.
TEST_F(FormTest, AnEmptyMusicFolderEmptiesTheSongbookOnlyWhenThePlayerSaysSo) {
  Account("a");
  Tune("x.abc", "X:1\nT:X\n");
  Tune("F/y.abc", "X:1\nT:Y\n");
  auto form = Start();
  form->StartStopClicked();
  const std::string data = ReadFile(AllServers("a") + "/SongbookData.plugindata");
  testing::RemoveTree(game_ + "/Music");
  testing::MakeDirs(game_ + "/Music");
  view_.answer = false;
  form->StartStopClicked();
  ASSERT_EQ(view_.questions.size(), 1u);
  EXPECT_EQ(view_.questions[0], "The Music folder is empty. Empty the Songbook of a (2 songs)?");
  EXPECT_EQ(form->State().last_refusal, Refusal::kMusicEmpty);
  EXPECT_EQ(form->State().status, kMusicEmptyMessage);
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.plugindata"), data);
  EXPECT_FALSE(form->Running);
  view_.answer = true;
  form->StartStopClicked();
  EXPECT_EQ(view_.questions.size(), 2u);
  EXPECT_EQ(form->State().last_run, RunEnd::kFinished);
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.plugindata").find("\"X\""),
            std::string::npos);
  // Nothing left to empty: nothing asked.
  form->StartStopClicked();
  EXPECT_EQ(view_.questions.size(), 2u);
  EXPECT_EQ(form->State().last_run, RunEnd::kFinished);
}

TEST_F(FormTest, MissingOrDanglingMusicKeepsTheFullSongbook) {
  struct Case {
    const char* what;
    bool dangling;
  };
  std::vector<Case> cases = {{"Music folder renamed away", false}};
#ifndef _WIN32
  cases.push_back({"Music a link to storage that is not mounted", true});
#endif
  Account("a");
  Tune("x.abc", "X:1\nT:X\n");
  auto form = Start();
  form->StartStopClicked();
  const std::string db = ReadFile(AllServers("a") + "/SongbookData.csv");
  const std::string data = ReadFile(AllServers("a") + "/SongbookData.plugindata");
  ASSERT_NE(data.find("\"X\""), std::string::npos);
  testing::RemoveTree(game_ + "/Music");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifndef _WIN32
    if (c.dangling) {
      ASSERT_EQ(symlink((docs_ / "card/Music").c_str(), (game_ + "/Music").c_str()), 0);
    }
#endif
    view_.beeps = 0;
    form->StartStopClicked();
    const WindowState& s = form->State();
    EXPECT_EQ(s.last_run, RunEnd::kRefused);
    EXPECT_EQ(s.last_refusal, Refusal::kMusicMissing);
    EXPECT_EQ(s.status, MusicMissingMessage(Game("Music")));  // where it should be
    EXPECT_TRUE(s.status_is_end_message);
    EXPECT_TRUE(s.button_enabled && s.account_enabled);
    EXPECT_FALSE(form->Running);
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.csv"), db);
    EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.plugindata"), data);
  }
}

TEST_F(FormTest, UnwritableMarkerIsShownAndTheWindowStaysUsable) {
  Account("a");
  testing::MakeDirs(AllServers("a"));
  WriteFile(AllServers("a") + "/SongbookData.preferred/blocker", "");  // a folder in the way
  auto form = Start();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_NE(view_.errors[0].find("SongbookData.preferred"), std::string::npos);
  EXPECT_EQ(form->SelectedAccount(), "a");
  Tune("t.abc", "X:1\n");
  form->StartStopClicked();
  EXPECT_EQ(form->State().status, "Finished - 1 files checked!");
}

// A run that changes nothing says so in place of the writing steps; the
// end message is a completed run's as ever.
TEST_F(FormTest, ARunThatChangesNothingSaysSoAndEndsAsFinished) {
  Account("a");
  Tune("f.abc", "X:1\nT:t\n");
  auto form = Start();
  form->StartStopClicked();
  view_.statuses.clear();
  form->StartStopClicked();
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{
                                "Finished - 1 files checked!", "Reading local database...",
                                "Reading disk directories...", "Updating track information...",
                                "Songbook already up to date", "Finished - 1 files checked!"}));
  EXPECT_TRUE(form->State().status_is_end_message);
}

TEST_F(FormTest, RunWalksThePhasesAndWritesBothFiles) {
  Account("a");
  for (int i = 0; i < 8; ++i) Tune("f" + std::to_string(i) + ".abc", "X:1\nT:t\n");
  auto form = Start();
  view_.shown.clear();
  view_.statuses.clear();
  form->StartStopClicked();
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{
                                "", "Reading local database...", "Reading disk directories...",
                                "Updating track information...", "Writing local database...",
                                "Writing Songbook data file...", "Finished - 8 files checked!"}));
  EXPECT_EQ(view_.gauges, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
  EXPECT_EQ(view_.beeps, 1);
  // Every state from the click until the end steps enable the controls again.
  size_t end = 0;
  while (end < view_.shown.size() && !view_.shown[end].account_enabled) ++end;
  ASSERT_GT(end, 5u);
  ASSERT_LT(end, view_.shown.size());
  for (size_t i = 0; i < end; ++i) {
    const WindowState& s = view_.shown[i];
    SCOPED_TRACE(s.status);
    EXPECT_FALSE(s.ignore_enabled);
    // Stop works from the first moment, while the folders are listed too.
    if (s.status == "Reading local database..." || s.status == "Reading disk directories...") {
      EXPECT_TRUE(s.button_enabled);
      EXPECT_TRUE(s.stop_possible);
      EXPECT_EQ(s.button_caption, "&Stop");
      EXPECT_FALSE(s.gauge_visible);
    }
    if (s.status == "Writing local database..." || s.status == "Writing Songbook data file...") {
      EXPECT_FALSE(s.button_enabled);
      EXPECT_EQ(s.button_caption, "&Stop");
      EXPECT_FALSE(s.gauge_visible);
    }
    if (s.gauge_visible) {
      EXPECT_TRUE(s.button_enabled);
      EXPECT_EQ(s.button_caption, "&Stop");
      EXPECT_EQ(s.active, Control::kButtonStartStop);
    }
  }
  const WindowState& s = form->State();
  EXPECT_TRUE(s.account_enabled && s.ignore_enabled && s.button_enabled);
  EXPECT_EQ(s.button_caption, "&Start");
  EXPECT_FALSE(form->Running);
  EXPECT_FALSE(form->StopRequested);
  EXPECT_TRUE(Exists(AllServers("a") + "/SongbookData.csv"));
  EXPECT_TRUE(Exists(AllServers("a") + "/SongbookData.plugindata"));
}

// A Stop while a slow card's folders are listed ends the run there.
TEST_F(FormTest, StopWhileTheFoldersAreListedChangesNothing) {
  Account("a");
  for (int f = 0; f < 4; ++f) Tune("F" + std::to_string(f) + "/t.abc", "X:1\nT:t\n");
  auto form = Start();
  bool stopped = false;
  listing_seams.before_folder = [&stopped](const std::string&) {
    for (int i = 0; i < 500 && !stopped; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  view_.on_process = [&](int) {
    if (!stopped && form->State().status == "Reading disk directories...") {
      stopped = true;
      form->StartStopClicked();
    }
  };
  form->StartStopClicked();
  listing_seams.before_folder = nullptr;
  view_.on_process = nullptr;
  EXPECT_TRUE(stopped);
  EXPECT_EQ(form->State().last_run, RunEnd::kStopped);
  EXPECT_EQ(form->State().status, kStoppedMessage);
  EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.plugindata"));
  EXPECT_EQ(std::count(view_.gauges.begin(), view_.gauges.end(), 100), 0);
}

TEST_F(FormTest, EmptyMusicFolderWritesEmptyFiles) {
  Account("a");
  auto form = Start();
  form->StartStopClicked();
  EXPECT_EQ(form->State().status, "Finished - 0 files checked!");
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.csv"), "");
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.plugindata"),
            "return\r\n{\r\n\t[\"Directories\"] =\r\n\t{\r\n\t},\r\n\t[\"Songs\"] =\r\n"
            "\t{\r\n\t}\r\n}\r\n");
}

TEST_F(FormTest, StopFinishesTheFileInHandAndWritesNothing) {
  Account("a");
  for (int i = 0; i < 5; ++i) Tune("f" + std::to_string(i) + ".abc", "X:1\n");
  auto form = Start();
  for (int stop_at : {-1, 0, 3}) {
    SCOPED_TRACE(stop_at);
    std::vector<int> handled;
    TFormTunecairnMain* f = form.get();
    view_.on_process = [&, f](int file) {
      if (file >= 0) handled.push_back(file);
      if (file == stop_at) f->StartStopClicked();
    };
    view_.statuses.clear();
    form->StartStopClicked();
    view_.on_process = nullptr;
    // The file in hand is finished; none after it is started.
    EXPECT_EQ(handled.back(), std::max(stop_at, 0));
    EXPECT_EQ(form->State().status, "Stopped - no data was changed!");
    EXPECT_NE(std::find(view_.statuses.begin(), view_.statuses.end(), "Stopped - aborting..."),
              view_.statuses.end());
    EXPECT_EQ(std::find(view_.statuses.begin(), view_.statuses.end(), "Writing local database..."),
              view_.statuses.end());
    EXPECT_EQ(form->State().button_caption, "&Start");
    EXPECT_FALSE(form->Running);
    EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.csv"));
    EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.plugindata"));
  }
}

TEST_F(FormTest, CloseDuringARunStopsItThenCloses) {
  Account("a");
  for (int i = 0; i < 4; ++i) Tune("f" + std::to_string(i) + ".abc", "X:1\n");
  auto form = Start();
  EXPECT_TRUE(form->CloseRequested());  // idle: closes at once
  EXPECT_EQ(view_.quits, 0);
  std::vector<int> handled;
  bool allowed = true;
  view_.on_process = [&](int file) {
    if (file >= 0) handled.push_back(file);
    if (file == 1) allowed = form->CloseRequested();
  };
  form->StartStopClicked();
  EXPECT_FALSE(allowed);
  EXPECT_EQ(handled.back(), 1);  // no file after the one in hand
  EXPECT_EQ(form->State().last_run, RunEnd::kStopped);
  EXPECT_EQ(form->State().status, kStoppedMessage);
  EXPECT_EQ(view_.quits, 1);
  EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.csv"));
  EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.plugindata"));
}

TEST_F(FormTest, ClickWhileTheEndMessageShowsStopsNothing) {
  Account("a");
  Tune("a.abc", "X:1\n");
  auto form = Start();
  view_.on_process = [&](int) {
    if (form->State().status.rfind("Finished", 0) == 0) form->StartStopClicked();
  };
  form->StartStopClicked();
  EXPECT_EQ(form->State().status, "Finished - 1 files checked!");
  EXPECT_FALSE(form->Running);
}

TEST_F(FormTest, UnreadableTuneIsLeftOutAndTheRunFinishes) {
  Account("a");
  Tune("a.abc", "X:1\nT:Alpha\n");
  Tune("b.abc", "X:2\nT:Beta\n");
  auto form = Start();
  view_.on_process = [&](int file) {
    // Vanishes after the scan, before the pass (whose readers may run ahead).
    if (file == -1) testing::RemoveTree(game_ + "/Music/b.abc");
  };
  form->StartStopClicked();
  EXPECT_TRUE(view_.errors.empty());
  const WindowState& s = form->State();
  EXPECT_EQ(s.last_run, RunEnd::kFinished);
  EXPECT_EQ(s.status, "Finished - 2 files checked!");
  ASSERT_EQ(form->LastOutcome().left_out.size(), 1u);
  EXPECT_EQ(form->LastOutcome().left_out[0].path, "/b.abc");
  const std::string data = ReadFile(AllServers("a") + "/SongbookData.plugindata");
  EXPECT_NE(data.find("\"Alpha\""), std::string::npos);
  EXPECT_EQ(data.find("Beta"), std::string::npos);
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.csv").find("b.abc"), std::string::npos);
  EXPECT_TRUE(s.account_enabled && s.ignore_enabled && s.button_enabled);
  EXPECT_EQ(s.button_caption, "&Start");
  EXPECT_FALSE(s.gauge_visible);
  EXPECT_FALSE(form->Running);
}

TEST_F(FormTest, ReuseRules) {
  // The cache says "cache" for the file; the disk says "disk". Which title
  // the run ends with shows whether the file was read.
  struct Case {
    const char* what;
    int64_t cache_offset;  // cached time minus the file's time, seconds
    int size_delta;
    bool cache_has_tracks;
    bool ignore_checked;
    const char* cached_name;
    bool reused;
  } cases[] = {
      {"same time and size", 0, 0, true, true, "a.abc", true},
      {"one hour apart, box checked", 3600, 0, true, true, "a.abc", true},
      {"one hour earlier, box checked", -3600, 0, true, true, "a.abc", true},
      {"one hour apart, box unchecked", 3600, 0, true, false, "a.abc", false},
      {"two hours apart", 7200, 0, true, true, "a.abc", false},
      {"an hour and two seconds", 3602, 0, true, true, "a.abc", false},
      {"size changed", 0, 1, true, true, "a.abc", false},
      {"renamed in letter case", 0, 0, true, true, "A.abc", false},
      {"cached without tracks", 0, 0, false, true, "a.abc", false},
  };
  Account("acc");
  const std::string disk = "X:1\nT:disk\n";
  Tune("a.abc", disk);
  auto form = Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string when =
        DateTimeToText(DosDateTimeToDateTime(UnixSecondsToDos(kT0 + c.cache_offset)), ':');
    std::string line = "\"/\";\"" + std::string(c.cached_name) + "\";" + when + ";" +
                       std::to_string(disk.size() + static_cast<size_t>(c.size_delta));
    if (c.cache_has_tracks) line += ";1;\"cache\"";
    WriteFile(AllServers("acc") + "/SongbookData.csv", line + "\r\n");
    form->IgnoreToggled(c.ignore_checked);
    form->StartStopClicked();
    const std::string db = ReadFile(AllServers("acc") + "/SongbookData.csv");
    EXPECT_NE(db.find(c.reused ? "\"cache\"" : "\"disk\""), std::string::npos) << db;
  }
}

TEST_F(FormTest, TimesMatchForgivesExactlyOneHour) {
  Account("a");
  auto form = Start();
  const double sec = 1.0 / 86400;
  const double t = 40000.5;
  EXPECT_TRUE(form->TimesMatch(t, t));
  EXPECT_TRUE(form->TimesMatch(t, t + 3600 * sec));
  EXPECT_TRUE(form->TimesMatch(t + 3600.4 * sec, t));
  EXPECT_FALSE(form->TimesMatch(t, t + 3601 * sec));
  EXPECT_FALSE(form->TimesMatch(t, t + 2 * sec));
  EXPECT_FALSE(form->TimesMatch(t, t + 7200 * sec));
  form->IgnoreToggled(false);
  EXPECT_FALSE(form->TimesMatch(t, t + 3600 * sec));
  EXPECT_TRUE(form->TimesMatch(t, t));
}

TEST_F(FormTest, SecondRunReadsNoUnchangedFile) {
  Account("a");
  Tune("keep.abc", "X:1\nT:Old\n");
  auto form = Start();
  form->StartStopClicked();
  // Same size and time stamp, new title: the cached title stays.
  Tune("keep.abc", "X:1\nT:New\n");
  form->StartStopClicked();
  EXPECT_NE(ReadFile(AllServers("a") + "/SongbookData.plugindata").find("\"Old\""),
            std::string::npos);
  Tune("keep.abc", "X:1\nT:New\n", kT0 + 2);
  form->StartStopClicked();
  EXPECT_NE(ReadFile(AllServers("a") + "/SongbookData.plugindata").find("\"New\""),
            std::string::npos);
}

TEST_F(FormTest, ALibraryOverTheGameLimitFinishesWithANotice) {
  Account("a");
  // 20 files of 7,000 tunes of their own number and title: 18 fit.
  for (int f = 0; f < 20; ++f) {
    std::string tunes;
    for (int k = 0; k < 7000; ++k)
      tunes += "X:" + std::to_string(f * 7000 + k) + "\nT:T" + std::to_string(f * 7000 + k) + "\n";
    Tune("F" + std::to_string(10 + f) + "/t.abc", tunes);
  }
  auto form = Start();
  form->StartStopClicked();
  EXPECT_EQ(form->State().last_run, RunEnd::kFinished);
  EXPECT_EQ(form->State().status, "Finished - 20 files checked!");
  EXPECT_TRUE(view_.errors.empty());
  ASSERT_EQ(view_.notices.size(), 1u);
  EXPECT_NE(view_.notices[0].find("can load only the first 18 of the 20 tune files"),
            std::string::npos)
      << view_.notices[0];
  // Songs, not the two folders' entries, beside the end message.
  EXPECT_EQ(StatusLineText(form->State()),
            "Finished - 20 files checked! (2 tune files over the game's limit)");
  EXPECT_NE(StatusLineTip(form->State()).find("Hide folders you do not play"), std::string::npos);
}

TEST_F(FormTest, LinkOpensTheInfoPage) {
  Account("a");
  auto form = Start();
  form->LinkClicked();
  ASSERT_EQ(view_.urls.size(), 1u);
  EXPECT_EQ(view_.urls[0].rfind("https://", 0), 0u);
}

TEST(ErrorBoxText, AppendsAPeriodUnlessTheTextEndsInOne) {
  EXPECT_EQ(ErrorBoxText("Disk full"), "Disk full.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("Wow!"), "Wow!");
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");
  EXPECT_EQ(ErrorBoxText("path \"a\""), "path \"a\"");  // '"' is below '.'
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

TEST_F(FormTest, ChosenGameFolderIsUsedRememberedAndListsItsAccounts) {
  Account("Alice");
  TempDir other, config;
  const std::string other_game = other / "The Lord of the Rings Online";
  testing::MakeDirs(other_game + "/PluginData/Zed");
  testing::MakeDirs(other_game + "/Music");
  FinderEnvironment env = FinderEnvironment::Current();
  env.xdg_config_home = config.Path();
  env.app_data = config.Path();
  auto form = std::make_unique<TFormTunecairnMain>(view_, SetupContext(env));
  form->Create(SetupContext().Choose(docs_.Path()));

  form->GameFolderChosen(other.Path());  // the chooser is not offered yet: refused
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Alice"});
  const std::string sep(1, os::kPathDelim);
  Tune("a.abc", "X:1\n");
  Tune("b/c.txt", "X:1\n");
  form->OfferGameFolders({ExamineGameFolder({docs_.Path() + sep, GameFolderSource::kSteam}, false)},
                         docs_.Path() + sep);
  EXPECT_EQ(form->State().status, "Game folder (Steam): " + docs_.Path() + sep);
  // The search only looked for a tune; the menu shows them counted.
  EXPECT_TRUE(form->State().game_folders[0].tunes_capped);
  form->GameFolderMenuOpening();
  EXPECT_EQ(form->State().game_folders[0].tunes, 2);
  EXPECT_FALSE(form->State().game_folders[0].tunes_capped);
  EXPECT_EQ(form->State().game_folders[0].accounts, std::vector<std::string>{"Alice"});
  form->GameFolderChosen(
      testing::NativePath(other_game));  // the game's folder stands for its parent
  EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Zed"});
  EXPECT_EQ(form->State().accounts, std::vector<std::string>{"Zed"});
  EXPECT_EQ(form->State().game_folder, other.Path() + sep);
  EXPECT_EQ(form->State().status, "Game folder: " + other.Path() + sep);
  // The chosen folder joins the menu's entries, with its account.
  ASSERT_EQ(form->State().game_folders.size(), 2u);
  EXPECT_EQ(form->State().game_folders[1].place.source, GameFolderSource::kChosen);
  EXPECT_EQ(form->State().game_folders[1].accounts, std::vector<std::string>{"Zed"});
  EXPECT_TRUE(Exists(other_game + "/PluginData/Zed/AllServers/SongbookData.preferred"));
  EXPECT_EQ(RememberedDocuments(env), other.Path() + sep);

  form->GameFolderChosen(config.Path());  // no game folder there: said, and nothing changes
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_NE(view_.errors[0].find(config.Path()), std::string::npos);
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Zed"});

  // Choosing a found folder again names its launcher.
  form->GameFolderChosen(docs_.Path());
  EXPECT_EQ(form->State().status, "Game folder (Steam): " + docs_.Path() + sep);
  EXPECT_EQ(form->State().game_folders.size(), 2u);
}

// Where nothing is searched but the system's Documents (Windows) and no game
// folder is there: the chooser is offered with a hint, and a folder picked in
// it is used at once, remembered, and found at the next start.
TEST_F(FormTest, NoGameFolderFoundThePlayerPicksOneAndRuns) {
  Account("Anna");
  Tune("a.abc", "X:1\nT:A\n");
  TempDir empty_docs, app_data;
  FinderEnvironment env;
  env.system_documents = empty_docs.Path() + os::kPathDelim;
  env.app_data = app_data.Path();
  env.search_prefixes = false;
  const std::string sep(1, os::kPathDelim);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    RecordingView view;
    TFormTunecairnMain form(view, SetupContext(env));
    StartWindowLogic(form, view, GuiOptions());
    const WindowState& s = form.State();
    EXPECT_TRUE(s.folder_choice);
    if (start == 0) {
      EXPECT_EQ(s.status, "No game folder found: choose it with \"...\"");
      EXPECT_EQ(s.game_folder, "");
      EXPECT_FALSE(s.button_enabled);
      form.GameFolderChosen(docs_.Path());
      EXPECT_TRUE(view.errors.empty());
      EXPECT_EQ(RememberedChoicePath(env),
                testing::NativePath(app_data.Path() + "/Tunecairn/documents"));
      EXPECT_EQ(RememberedDocuments(env), docs_.Path() + sep);
    }
    // Remembered: the next start takes it, and says which it is.
    EXPECT_EQ(s.game_folder, docs_.Path() + sep);
    EXPECT_EQ(s.status, "Game folder: " + docs_.Path() + sep);
    EXPECT_EQ(form.Accounts, std::vector<std::string>{"Anna"});
    ASSERT_TRUE(s.button_enabled);
    form.StartStopClicked();
    EXPECT_EQ(form.LastOutcome().end, RunEnd::kFinished);
    EXPECT_NE(ReadFile(AllServers("Anna") + "/SongbookData.plugindata").find("\"A\""),
              std::string::npos);
  }
}

// The game folder found in the system's own Documents is the usual case on
// Windows: the status line stays empty at start there.
TEST_F(FormTest, TheSystemsOwnDocumentsAreNotNamedInTheStatusLine) {
  Account("Anna");
  FinderEnvironment env;
  env.system_documents = docs_.Path() + os::kPathDelim;
  RecordingView view;
  TFormTunecairnMain form(view, SetupContext(env));
  StartWindowLogic(form, view, GuiOptions());
  EXPECT_EQ(form.State().status, "");
  EXPECT_TRUE(form.State().folder_choice);
  EXPECT_EQ(form.State().game_folder, docs_.Path() + os::kPathDelim);
  EXPECT_TRUE(form.State().button_enabled);
}

// The game makes an account's folder at a first log-in, while the window is
// open: listed again, the chosen account kept; Start enabled once there is
// one.
TEST_F(FormTest, TheAccountListFollowsTheGame) {
  auto form = Start();
  ASSERT_TRUE(form->State().no_account);
  EXPECT_FALSE(form->State().button_enabled);
  form->AccountsMayHaveChanged();  // nothing new: nothing shown anew
  EXPECT_EQ(form->State().status, kNoAccountMessage);
  Account("Mira");
  form->AccountsMayHaveChanged();
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Mira"});
  EXPECT_EQ(form->State().accounts, form->Accounts);
  EXPECT_EQ(form->SelectedAccount(), "Mira");
  EXPECT_FALSE(form->State().no_account);
  EXPECT_TRUE(form->State().button_enabled);
  EXPECT_EQ(form->State().status, "");
  EXPECT_TRUE(Exists(AllServers("Mira") + "/SongbookData.preferred"));

  Account("Zed");
  form->AccountsMayHaveChanged();
  form->AccountChosen(1);
  ASSERT_EQ(form->SelectedAccount(), "Zed");
  // One that sorts first moves the chosen one down the list; it stays chosen.
  Account("Anna");
  form->AccountsMayHaveChanged();
  EXPECT_EQ(form->Accounts, (std::vector<std::string>{"Anna", "Mira", "Zed"}));
  EXPECT_EQ(form->State().selected, 2);
  EXPECT_EQ(form->SelectedAccount(), "Zed");
  EXPECT_FALSE(Exists(AllServers("Anna")));  // no marker made for it
  // The chosen one gone: the preferred one, as at start.
  testing::RemoveTree(game_ + "/PluginData/Zed");
  WriteFile(AllServers("Mira") + "/SongbookData.preferred", "");
  form->AccountsMayHaveChanged();
  EXPECT_EQ(form->Accounts, (std::vector<std::string>{"Anna", "Mira"}));
  EXPECT_EQ(form->SelectedAccount(), "Mira");
  EXPECT_TRUE(view_.errors.empty());

  // During a run the list stays as the run began; it follows once it ended.
  Tune("a.abc", "X:1\n");
  bool made = false;
  view_.on_process = [&](int file) {
    if (file < 0 || made) return;
    made = true;
    Account("Bea");
    form->AccountsMayHaveChanged();
    EXPECT_EQ(form->State().accounts.size(), 2u);
  };
  form->StartStopClicked();
  view_.on_process = nullptr;
  ASSERT_TRUE(made);
  EXPECT_EQ(form->LastOutcome().end, RunEnd::kFinished);
  EXPECT_EQ(form->Accounts, (std::vector<std::string>{"Anna", "Bea", "Mira"}));
  EXPECT_EQ(form->SelectedAccount(), "Mira");
  EXPECT_EQ(form->State().status, "Finished - 1 files checked!");
}

TEST_F(FormTest, OnlyUnusedFoldersFoundNothingIsTaken) {
  auto form = Start();
  GameFolderCandidate unused;
  unused.place = {docs_.Path() + os::kPathDelim, GameFolderSource::kDocuments};
  form->OfferGameFolders({unused}, "");
  EXPECT_EQ(form->State().game_folder, "");
  EXPECT_EQ(form->State().status,
            "No game folder with an account or tunes found: choose it with \"...\"");
  form->OfferGameFolders({}, "");
  EXPECT_EQ(form->State().status, "No game folder found: choose it with \"...\"");
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

// While another program holds the data file, Stop is offered again and
// ends the wait: nothing written.
TEST_F(FormTest, StopWhileAnotherProgramHoldsTheDataFileChangesNothing) {
  Account("a");
  Tune("a.abc", "X:1\n");
  auto form = Start();
  form->StartStopClicked();
  const std::string db = ReadFile(AllServers("a") + "/SongbookData.csv");
  const std::string data = ReadFile(AllServers("a") + "/SongbookData.plugindata");
  Tune("b.abc", "X:2\n");
  os::raw::g_held_file_wait.rename = [](const std::string& from, const std::string& to,
                                        int& error) {
    if (to.size() > 11 && to.compare(to.size() - 11, 11, ".plugindata") == 0) {
#ifdef _WIN32
      error = 32;  // ERROR_SHARING_VIOLATION
#else
      error = EBUSY;
#endif
      return false;
    }
    return os::raw::RenameOver(from, to, error);
  };
  int offered = 0;
  const auto start = std::chrono::steady_clock::now();
  view_.on_process = [&](int) {
    const WindowState& s = form->State();
    if (s.status == "Writing Songbook data file..." && s.stop_possible && s.button_enabled &&
        s.button_caption == "&Stop" && ++offered == 2)
      form->StartStopClicked();
  };
  form->StartStopClicked();
  view_.on_process = nullptr;
  os::raw::g_held_file_wait = os::raw::HeldFileWait();
  EXPECT_EQ(offered, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(form->State().status, "Stopped - no data was changed!");
  EXPECT_EQ(form->State().button_caption, "&Start");
  EXPECT_TRUE(form->State().button_enabled);
  EXPECT_FALSE(form->Running);
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.csv"), db);
  EXPECT_EQ(ReadFile(AllServers("a") + "/SongbookData.plugindata"), data);
}

TEST_F(FormTest, WaitingForAnotherUpdateShowsAndStopEndsIt) {
  Account("a");
  Tune("a.abc", "X:1\n");
  auto form = Start();
  std::unique_ptr<os::FolderLock> held;
  ASSERT_EQ(os::FolderLock::TryLock(AllServers("a"), "SongbookData.lock", held),
            os::FolderLock::Result::kLocked);
  int waits_seen = 0;
  view_.on_process = [&](int) {
    const WindowState& s = form->State();
    if (s.status == "Waiting for another update of a..." && s.stop_possible &&
        s.button_caption == "&Stop" && ++waits_seen == 3)
      form->StartStopClicked();
  };
  form->StartStopClicked();
  view_.on_process = nullptr;
  EXPECT_EQ(waits_seen, 3);
  EXPECT_EQ(form->State().status, "Stopped - no data was changed!");
  EXPECT_EQ(form->State().button_caption, "&Start");
  EXPECT_FALSE(form->Running);
  EXPECT_FALSE(Exists(AllServers("a") + "/SongbookData.plugindata"));
  held.reset();
  form->StartStopClicked();
  EXPECT_EQ(form->State().status, "Finished - 1 files checked!");
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

#ifndef _WIN32
TEST_F(FormTest, EntriesLeftOutAreCountedBesideTheEndMessage) {
  Account("a");
  Tune("ok.abc", "X:1\n");
  auto form = Start();
  form->StartStopClicked();
  EXPECT_EQ(form->State().left_out, 0);
  EXPECT_EQ(StatusLineText(form->State()), "Finished - 1 files checked!");
  EXPECT_EQ(StatusLineTip(form->State()), "");
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    Tune(std::to_string(n) + "quo\"te.abc", "X:1\n");  // a name the data file cannot hold
    if (n == 3) Tune("back\\slash.abc", "X:1\n");
    form->StartStopClicked();
    const WindowState& s = form->State();
    EXPECT_EQ(s.status, "Finished - 1 files checked!");  // the end message keeps its text
    EXPECT_EQ(s.left_out, n);
    EXPECT_EQ(StatusLineText(s), "Finished - 1 files checked! (" + std::to_string(n) +
                                     (n == 1 ? " entry" : " entries") + " left out)");
    EXPECT_NE(StatusLineTip(s).find(std::to_string(n)), std::string::npos);
  }
  // And the songs the plug-in cannot reach or play, by themselves.
  testing::RemoveTree(game_ + "/Music/1quo\"te.abc");
  testing::RemoveTree(game_ + "/Music/3quo\"te.abc");
  testing::RemoveTree(game_ + "/Music/back\\slash.abc");
  Tune("Two  Blanks.abc", "X:1\n");
  Tune("AB/B/x.abc", "X:1\n");
  Tune("AB/B/C/y.abc", "X:1\n");
  form->StartStopClicked();
  EXPECT_EQ(form->State().left_out, 0);
  EXPECT_EQ(form->State().unplayable, 2);
  EXPECT_EQ(StatusLineText(form->State()),
            "Finished - 4 files checked! (2 tune files the Songbook cannot reach or play)");
  EXPECT_NE(StatusLineTip(form->State()).find("--check lists each"), std::string::npos);
  // The count belongs to the end message only.
  form->ShowStatus("Reading local database...");
  EXPECT_EQ(StatusLineText(form->State()), "Reading local database...");
}
#endif

// A folder a flaky card cannot list is counted beside the end message, and
// its songs stay in the Songbook.
TEST_F(FormTest, AFolderThatCannotBeListedIsCountedAndKeepsItsSongs) {
  Account("a");
  Tune("ok.abc", "X:1\nT:Fine\n");
  Tune("Flaky/kept.abc", "X:1\nT:Kept on the card\n");
  auto form = Start();
  form->StartStopClicked();
  ASSERT_EQ(form->State().status, "Finished - 2 files checked!");
  listing_seams.fail = [](const std::string& folder, size_t) {
    return folder.size() > 5 && folder.compare(folder.size() - 5, 5, "Flaky") == 0 ? 5 : 0;
  };
  form->StartStopClicked();
  listing_seams.fail = nullptr;
  EXPECT_EQ(StatusLineText(form->State()), "Finished - 1 files checked! (1 entry left out)");
  EXPECT_NE(ReadFile(AllServers("a") + "/SongbookData.plugindata").find("\"Kept on the card\""),
            std::string::npos);
}

TEST(WrapText, LinesNeverExceedTheWidthAndNothingIsLost) {
  const std::string path =
      "/home/player/.local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/"
      "Documents/The Lord of the Rings Online/PluginData//AllServers/SongbookData.csv";
  struct Case {
    std::string text;
    size_t width;
  } cases[] = {
      {"Cannot create file \"" + path + "\": No such file or directory.", 40},
      {"Cannot create file \"" + path + "\": No such file or directory.", 72},
      {std::string(200, 'x'), 16},
      {"short", 72},
      {"two\nlines  with   blanks", 16},
      {path, 5},  // below the least width: 16 is used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.width));
    const std::string out = WrapText(c.text, c.width);
    size_t line = 0;
    std::string kept;
    for (char ch : out) {
      if (ch == '\n') {
        line = 0;
        continue;
      }
      EXPECT_LE(++line, std::max<size_t>(c.width, 16));
      kept += ch;
    }
    // Only line breaks were added, and only blanks at a break dropped.
    std::string original;
    for (char ch : c.text)
      if (ch != ' ' && ch != '\n') original += ch;
    std::string kept_words;
    for (char ch : kept)
      if (ch != ' ') kept_words += ch;
    EXPECT_EQ(kept_words, original);
  }
  // A path breaks after a separator, not in the middle of a name.
  const std::string wrapped = WrapText(path, 40);
  EXPECT_EQ(wrapped.substr(0, wrapped.find('\n')).back(), '/');
  EXPECT_EQ(WrapText("Disk full.", 72), "Disk full.");
}

TEST(WrapText, WidthFitsTheWorkArea) {
  struct Case {
    int work, char_px, frame;
    size_t chars;
  } cases[] = {
      {1280, 10, 120, 72},                      // a Steam Deck's screen takes the longest lines
      {800, 10, 120, 68},                       // (800 - 120) / 10
      {300, 10, 120, 18},  {100, 10, 120, 16},  // never below 16
      {1280, 0, 120, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work);
    const size_t chars = WrapWidth(c.work, c.char_px, c.frame);
    EXPECT_EQ(chars, c.chars);
    if (c.char_px > 0 && chars > 16) {
      EXPECT_LE(static_cast<int>(chars) * c.char_px + c.frame, c.work);
    }
  }
}

TEST(LinkColour, TheSystemsUnlessItCannotBeReadOnTheBackground) {
  struct Case {
    const char* what;
    uint32_t link, background, shown;
  } cases[] = {
      {"Windows' blue on its face", 0x0066CC, 0xF0F0F0, 0x0066CC},
      {"a light grey on a light face", 0xE0E0E0, 0xF0F0F0, kDarkBlue},
      {"just above 3:1 (3.03)", 0x949494, 0xFFFFFF, 0x949494},
      {"just below 3:1 (2.99)", 0x959595, 0xFFFFFF, kDarkBlue},
      {"a light blue on a dark face", 0x3399FF, 0x000000, 0x3399FF},
      {"the order of the two does not matter", 0xFFFFFF, 0x959595, kDarkBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinkColour(c.link, c.background), c.shown);
  }
}

TEST_F(FormTest, TheWindowTakesTheGameFolderItselfAsDocuments) {
  Account("a");
  TempDir config;
  const auto saved = testing::SetEnv("XDG_CONFIG_HOME", config.Path().c_str());
  for (const std::string& named : {docs_.Path(), testing::NativePath(game_)}) {
    SCOPED_TRACE(named);
    RecordingView view;
    TFormTunecairnMain form(view);
    GuiOptions options;
    options.documents = named;
    StartWindowLogic(form, view, options);
    EXPECT_EQ(form.Folder(), GameFolderAt(docs_.Path()));
    EXPECT_EQ(form.Accounts, std::vector<std::string>{"a"});
    EXPECT_TRUE(view.errors.empty());
    EXPECT_TRUE(form.State().button_enabled);
  }
  testing::SetEnv("XDG_CONFIG_HOME", saved ? saved->c_str() : nullptr);
}

}  // namespace
}  // namespace tunecairn

#ifndef _WIN32  // a choice is remembered only where the game runs in prefixes
namespace tunecairn {
namespace {

TEST_F(FormTest, AFolderNamedAtStartIsRememberedOnceARunInItHasFinished) {
  Account("a");
  TempDir config;
  FinderEnvironment env = FinderEnvironment::Current();
  env.xdg_config_home = config.Path();
  RecordingView view;
  TFormTunecairnMain form(view, SetupContext(env));
  GuiOptions options;
  options.documents = docs_.Path();
  StartWindowLogic(form, view, options);
  EXPECT_EQ(RememberedDocuments(env), "");  // starting is no success yet
  testing::RemoveTree(game_ + "/Music");
  form.StartStopClicked();
  EXPECT_EQ(form.LastOutcome().end, RunEnd::kRefused);
  EXPECT_EQ(RememberedDocuments(env), "");
  testing::MakeDirs(game_ + "/Music");
  Tune("a.abc", "X:1\n");
  form.StartStopClicked();
  EXPECT_EQ(form.LastOutcome().end, RunEnd::kFinished);
  EXPECT_EQ(RememberedDocuments(env), docs_.Path() + "/");
}

}  // namespace
}  // namespace tunecairn
#endif

namespace tunecairn {
namespace {

// The "..." menu's choice of the band edition's fields, as both windows
// build it: the one in use marked, "automatic" until the player picks.
std::string MarkedBandChoice(const TFormTunecairnMain& form) {
  std::string marked;
  for (const BandFieldsMenuEntry& e : BandFieldsMenu(form.BandFields()))
    if (e.in_use) marked += (marked.empty() ? "" : ", ") + e.text;
  return marked;
}

// Picks the entry that reads `text` at its place in the whole menu, after
// `folders` and "Other folder...", as the windows do.
void PickBandChoice(TFormTunecairnMain& form, const std::string& text,
                    const std::vector<FolderMenuEntry>& folders = {}) {
  const std::vector<BandFieldsMenuEntry> band = BandFieldsMenu(form.BandFields());
  for (size_t i = 0; i < band.size(); ++i)
    if (band[i].text == text) {
      EXPECT_FALSE(form.FolderMenuPicked(folders.size() + 1 + i, folders, band));
      return;
    }
  ADD_FAILURE() << "no entry " << text;
}

// The "..." menu as both windows number it: the folders, "Other folder..."
// (left to the window's own picker), then the band edition's choices; a
// place past the end does nothing.
TEST_F(FormTest, APickInTheFolderMenuIsTakenByItsPlace) {
  Account("Alice");
  TempDir other, config;
  testing::MakeDirs(other / "The Lord of the Rings Online" + "/PluginData/Zed");
  testing::MakeDirs(other / "The Lord of the Rings Online" + "/Music");
  FinderEnvironment env = FinderEnvironment::Current();
  env.xdg_config_home = config.Path();
  env.app_data = config.Path();
  auto form = std::make_unique<TFormTunecairnMain>(view_, SetupContext(env));
  form->Create(SetupContext().Choose(docs_.Path()));
  form->OfferGameFolders({}, docs_.Path());
  FolderMenuEntry here, there;
  here.documents = docs_.Path();
  there.documents = other.Path();
  const std::vector<FolderMenuEntry> folders = {here, there};
  const std::vector<BandFieldsMenuEntry> band = BandFieldsMenu(form->BandFields());
  ASSERT_EQ(band.size(), 3u);
  EXPECT_TRUE(form->FolderMenuPicked(2, folders, band));
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Alice"});
  EXPECT_FALSE(form->FolderMenuPicked(1, folders, band));
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Zed"});
  EXPECT_FALSE(form->FolderMenuPicked(3, folders, band));
  EXPECT_EQ(form->BandFields(), band[0].choice);
  EXPECT_FALSE(form->FolderMenuPicked(5, folders, band));
  EXPECT_EQ(form->BandFields(), band[2].choice);
  EXPECT_FALSE(form->FolderMenuPicked(6, folders, band));
  EXPECT_EQ(form->BandFields(), band[2].choice);
  EXPECT_FALSE(form->FolderMenuPicked(0, folders, band));
  EXPECT_EQ(form->Accounts, std::vector<std::string>{"Alice"});
  EXPECT_TRUE(view_.errors.empty());
}

// The band edition's fields: installed means written; the player's choice
// in the menu overrides it either way, for this window and the next one.
TEST_F(FormTest, TheBandEditionsFieldsFollowTheEditionOrThePlayersChoice) {
  Account("a");
  Tune("duet.abc", "C:Bach\nX:1\nX:2\n");
  TempDir config;
  FinderEnvironment env = FinderEnvironment::Current();
  env.xdg_config_home = config.Path();
  env.app_data = config.Path();
  const auto data = [this] { return ReadFile(AllServers("a") + "/SongbookData.plugindata"); };
  {
    auto form = std::make_unique<TFormTunecairnMain>(view_, SetupContext(env));
    form->Create(SetupContext().Choose(docs_.Path()));
    EXPECT_EQ(MarkedBandChoice(*form), "Band edition's fields: automatic");
    form->StartStopClicked();
    EXPECT_EQ(data().find("Artist"), std::string::npos);
    WriteFile(game_ + "/Plugins/ChiranBB/SongbookBB.plugin", "");
    form->StartStopClicked();
    EXPECT_NE(data().find("[\"Artist\"] = \"Bach\""), std::string::npos);
    EXPECT_NE(data().find("[\"Partcounts\"] = \"B\""), std::string::npos);
    PickBandChoice(*form, "Band edition's fields: never");
    EXPECT_EQ(form->BandFields(), BandFieldsChoice::kOff);
    EXPECT_EQ(MarkedBandChoice(*form), "Band edition's fields: never");
    form->StartStopClicked();
    EXPECT_EQ(data().find("Artist"), std::string::npos);
  }
  // Remembered beside the documents folder's choice.
  ASSERT_FALSE(RememberedChoicePath(env).empty());
  auto next = std::make_unique<TFormTunecairnMain>(view_, SetupContext(env));
  next->Create(SetupContext().Choose(docs_.Path()));
  EXPECT_EQ(MarkedBandChoice(*next), "Band edition's fields: never");
  next->StartStopClicked();
  EXPECT_EQ(data().find("Artist"), std::string::npos);
  PickBandChoice(*next, "Band edition's fields: automatic");
  next->StartStopClicked();
  EXPECT_NE(data().find("Artist"), std::string::npos);
  // "always" writes them without the edition, in the next window too.
  os::RemoveFile(game_ + "/Plugins/ChiranBB/SongbookBB.plugin");
  next->StartStopClicked();
  EXPECT_EQ(data().find("Artist"), std::string::npos);
  PickBandChoice(*next, "Band edition's fields: always");
  next = std::make_unique<TFormTunecairnMain>(view_, SetupContext(env));
  next->Create(SetupContext().Choose(docs_.Path()));
  EXPECT_EQ(MarkedBandChoice(*next), "Band edition's fields: always");
  next->StartStopClicked();
  EXPECT_NE(data().find("[\"Partcounts\"] = \"B\""), std::string::npos);
  EXPECT_TRUE(view_.errors.empty());
}

}  // namespace
}  // namespace tunecairn
