#include "setup/setup.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "run/account_files.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::Exists;
using testing::MakeDirs;
using testing::TempDir;

constexpr const char* kGame = "The Lord of the Rings Online";

// Documents folders below one temporary folder: "named", "remembered",
// "found" (the system's Documents, where the search looks first), each
// holding the game's folder with one account; the remembered choice kept in
// "config".
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"named", "remembered", "found"}) Game(d);
    MakeDirs(root_ / "home");
    env_.home = root_ / "home";
    env_.user = "player";
    env_.system_documents = Docs("found");
    env_.xdg_config_home = root_ / "config";
    env_.search_prefixes = true;  // where a choice is remembered
  }
  void Game(const std::string& documents) {
    MakeDirs(root_ / (documents + "/" + kGame + "/Music"));
    MakeDirs(root_ / (documents + "/" + kGame + "/PluginData/Anna"));
  }
  // A documents folder as the game folders name it: with its separator.
  std::string Docs(const std::string& name) const { return (root_ / name) + os::kPathDelim; }
  std::string Remembered() const { return RememberedDocuments(env_); }

  TempDir root_;
  FinderEnvironment env_;
};

#ifndef _WIN32  // a choice is remembered only where the game runs in prefixes

TEST_F(SetupTest, NamedBeforeRememberedBeforeFound) {
  struct Case {
    const char* what;
    const char* named;       // "" for none
    const char* remembered;  // "" for none
    bool remembered_gone;    // its game folder taken away
    const char* used;
  } cases[] = {
      {"named wins over both", "named", "remembered", false, "named"},
      {"the remembered choice before the search", "", "remembered", false, "remembered"},
      {"a remembered folder without the game is passed over", "", "remembered", true, "found"},
      {"nothing remembered: the search", "", "", false, "found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RemoveTree(root_ / "config");
    Game("remembered");
    if (*c.remembered) RememberDocuments(env_, Docs(c.remembered));
    if (c.remembered_gone) testing::RemoveTree(root_ / (std::string("remembered/") + kGame));
    const DocumentsChoice choice =
        SetupContext(env_).Choose(*c.named ? root_ / c.named : std::string());
    EXPECT_EQ(choice.folder, GameFolderAt(Docs(c.used)));
    EXPECT_EQ(choice.refused, FolderRefusal::kNone);
    EXPECT_EQ(choice.Named(), *c.named != '\0');
  }
}

TEST_F(SetupTest, ANamedFolderIsRememberedOnlyAfterASuccessfulRun) {
  struct Case {
    const char* what;
    const char* named;
    bool succeeded;
    const char* remembered;  // afterwards; "" for none
  } cases[] = {
      {"named, run succeeded", "named", true, "named"},
      {"named, run failed, stopped or a check", "named", false, ""},
      {"found, run succeeded: nothing to remember", "", true, ""},
      {"named without the game: never", "home", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RemoveTree(root_ / "config");
    const SetupContext setup(env_);
    DocumentsChoice choice = setup.Choose(*c.named ? root_ / c.named : std::string());
    EXPECT_EQ(Remembered(), "");  // choosing alone remembers nothing
    EXPECT_EQ(setup.RunEnded(choice, c.succeeded), "");
    EXPECT_EQ(Remembered(), *c.remembered ? Docs(c.remembered) : "");
  }
  // Once per choice: another folder the player chose meanwhile (in the
  // window) is not taken back by the next successful cycle of a watch.
  const SetupContext setup(env_);
  DocumentsChoice choice = setup.Choose(root_ / "named");
  setup.RunEnded(choice, true);
  RememberDocuments(env_, Docs("remembered"));
  setup.RunEnded(choice, true);
  EXPECT_EQ(Remembered(), Docs("remembered"));
}

TEST_F(SetupTest, AWatchFollowsTheRememberedChoiceUnlessAFolderWasNamed) {
  const SetupContext setup(env_);
  const auto named = setup.Follow(setup.Choose(root_ / "named"));
  const auto found = setup.Follow(setup.Choose(""));
  EXPECT_EQ(found(), GameFolderAt(Docs("found")));
  RememberDocuments(env_, Docs("remembered"));  // chosen in the window meanwhile
  EXPECT_EQ(found(), GameFolderAt(Docs("remembered")));
  EXPECT_EQ(named(), GameFolderAt(Docs("named")));
  testing::RemoveTree(root_ / (std::string("remembered/") + kGame));
  EXPECT_EQ(found(), GameFolderAt(Docs("found")));  // gone: back to the start's
}

#endif

TEST_F(SetupTest, ANamedFolderThatCannotBeUsedIsRefusedAndSaidSo) {
  testing::WriteFile(root_ / "file", "");
  struct Case {
    std::string named;
    FolderRefusal refused;
    std::string text;
  } cases[] = {
      {root_ / "file", FolderRefusal::kIsAFile,
       "\"" + (root_ / "file") + "\" is a file, not a folder"},
      {root_ / "nowhere", FolderRefusal::kNoSuchFolder,
       "there is no folder \"" + (root_ / "nowhere") + "\""},
      {root_ / "home", FolderRefusal::kNoGameFolder,
       std::string("there is no folder \"") + kGame + "\" in \"" + (root_ / "home") + "\""},
      {root_ / "named", FolderRefusal::kNone, ""},
      // The game's folder itself stands for the one above it.
      {root_ / (std::string("named/") + kGame), FolderRefusal::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const DocumentsChoice choice = SetupContext(env_).Choose(c.named);
    EXPECT_EQ(choice.refused, c.refused);
    EXPECT_EQ(FolderRefusalText(choice), c.text);
    if (c.refused == FolderRefusal::kNone) {
      EXPECT_EQ(choice.folder, GameFolderAt(Docs("named")));
    }
  }
  EXPECT_TRUE(
      SetupContext(env_).Choose(root_ / ("named/" + std::string(kGame))).meant.was_game_folder);
  EXPECT_EQ(Sentence("there is no folder"), "There is no folder");
  EXPECT_EQ(Sentence(""), "");
}

TEST(MatchAccount, ExactNameElseTheOneThatDiffersInCaseOnly) {
  const std::vector<std::string> accounts = {"Anna", "bob", "Carol", "carol2", "dave", "DAVE"};
  struct Case {
    const char* wanted;
    int index;
  } cases[] = {
      {"Anna", 0},  {"anna", 0},  {"ANNA", 0},   {"bob", 1},
      {"Bob", 1},   {"carol", 2}, {"carol2", 3},  // a longer name is another account
      {"dave", 4},  {"DAVE", 5},                  // exact names win
      {"Dave", -1},                               // two differ in case only: neither is meant
      {"eve", -1},  {"", -1},     {"An", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(MatchAccount(accounts, c.wanted), c.index);
  }
  EXPECT_EQ(MatchAccount({}, "Anna"), -1);
  EXPECT_EQ(UnknownAccountText("eve"), "no account \"eve\". The accounts are:");
}

TEST_F(SetupTest, ARunBeginsOnlyWhereItMayAndThenMarksTheAccount) {
  MakeDirs(root_ / (std::string("named/") + kGame + "/PluginData/bob"));
  const GameFolder folder = GameFolderAt(Docs("named"));
  const std::vector<std::string> accounts = {"Anna", "bob"};
  std::string error;
  EXPECT_EQ(BeginRun(folder, accounts, "bob", error), Refusal::kNone);
  EXPECT_EQ(error, "");
  EXPECT_EQ(PreferredAccount(folder, accounts), 1);
  EXPECT_EQ(BeginRun(folder, accounts, "Anna", error), Refusal::kNone);
  EXPECT_EQ(PreferredAccount(folder, accounts), 0);
  EXPECT_FALSE(Exists(MarkerPath(AccountFolderPath(folder, "bob"))));
  // Refused: no marker moves.
  EXPECT_EQ(BeginRun(folder, accounts, "gone", error), Refusal::kNoAccount);
  testing::RemoveTree(root_ / (std::string("named/") + kGame + "/Music"));
  EXPECT_EQ(BeginRun(folder, accounts, "bob", error), Refusal::kMusicMissing);
  EXPECT_EQ(PreferredAccount(folder, accounts), 0);
  EXPECT_FALSE(Exists(MarkerPath(AccountFolderPath(folder, "bob"))));
}

TEST(RunSucceeded, OnlyWhenEveryAccountFinished) {
  const auto outcome = [](RunEnd end) {
    RunOutcome o;
    o.end = end;
    return o;
  };
  struct Case {
    const char* what;
    Refusal refused;
    std::vector<RunEnd> ends;
    bool succeeded;
  } cases[] = {
      {"all finished", Refusal::kNone, {RunEnd::kFinished, RunEnd::kFinished}, true},
      {"one stopped", Refusal::kNone, {RunEnd::kFinished, RunEnd::kStopped}, false},
      {"one failed", Refusal::kNone, {RunEnd::kFailed, RunEnd::kFinished}, false},
      {"one refused", Refusal::kNone, {RunEnd::kRefused}, false},
      {"no run at all", Refusal::kNone, {}, false},
      {"Music missing", Refusal::kMusicMissing, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllAccountsResult all;
    all.refused = c.refused;
    for (RunEnd e : c.ends) all.accounts.push_back({"a", outcome(e)});
    EXPECT_EQ(RunSucceeded(all), c.succeeded);
  }
}

TEST(LockWaitMs, OnlyARunByHandGivesUp) {
  EXPECT_EQ(LockWaitMs(RunStart::kByHand), 120 * 1000);
  EXPECT_EQ(LockWaitMs(RunStart::kWatch), -1);
  EXPECT_EQ(LockWaitMs(RunStart::kWindow), -1);
}

TEST(RefusalText, EachRefusalNamesItsFolderOrAccount) {
  const GameFolder folder = GameFolder::In("/d/", '/');
  struct Case {
    Refusal refused;
    const char* account;
    std::string head;      // how the text begins
    std::string mentions;  // what it must name
  } cases[] = {
      {Refusal::kMusicMissing, "", "the Music folder \"" + folder.music + "\" is missing",
       "nothing was changed"},
      {Refusal::kMusicUnreadable, "", "the Music folder \"" + folder.music + "\" cannot be listed",
       "nothing was changed"},
      {Refusal::kMusicEmpty, "", "the Music folder \"" + folder.music + "\" holds no tune",
       "the Songbook was kept"},
      {Refusal::kNoAccount, "Anna",
       "the folder of account \"Anna\" in \"" + folder.plugin_data + "\" is gone",
       "Log in to the game once with it"},
      {Refusal::kNoAccount, "", "no game account in \"" + folder.plugin_data + "\"",
       "Log in to the game once with each account"},
  };
  for (const Case& c : cases) {
    const std::string text = RefusalText(c.refused, folder, c.account);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind(c.head, 0), 0u);
    EXPECT_NE(text.find(c.mentions), std::string::npos);
  }
}

}  // namespace
}  // namespace tunecairn
