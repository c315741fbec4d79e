// Where the Linux programs find the game's documents folder, and which of
// several they choose.
#include "gamefolders/game_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::MakeDirs;
using testing::TempDir;
using testing::WriteFile;

const char kGame[] = "/The Lord of the Rings Online";
const char kProton[] = "/pfx/drive_c/users/steamuser/Documents";

class FinderTest : public ::testing::Test {
 public:
  FinderTest() { UseHome(home_.Path()); }
  void UseHome(const std::string& home) {
    root_ = home;
    env_ = FinderEnvironment();
    env_.home = home;
    env_.user = "player";
    env_.system_documents = H("Documents/");
    env_.search_prefixes = true;
  }
  std::string H(const std::string& rel) { return root_ + "/" + rel; }
  // A game folder in documents folder `docs` (relative to the home), with
  // `accounts` account folders and, when `tunes`, one tune file.
  void Game(const std::string& docs, int accounts = 0, bool tunes = false, int64_t mtime = 0) {
    const std::string game = H(docs) + kGame;
    MakeDirs(game + "/Music");
    MakeDirs(game + "/PluginData");
    for (int i = 0; i < accounts; ++i) {
      const std::string all = game + "/PluginData/acc" + std::to_string(i) + "/AllServers";
      WriteFile(all + "/SongbookData.csv", "");
      if (mtime)
        for (const std::string& p : {all + "/SongbookData.csv", all, all + "/.."})
          testing::SetMTime(p, mtime);
    }
    if (tunes) WriteFile(game + "/Music/deep/er/a.ABC", "X:1\n");
  }
  std::vector<std::string> Chosen(std::string* chosen) {
    const GameFolderChoice c = FindGameFolder(env_);
    *chosen = c.documents;
    std::vector<std::string> out;
    for (const GameFolderCandidate& g : c.candidates)
      out.push_back(g.place.documents + " (" + SourceName(g.place.source) + ")");
    return out;
  }

  TempDir home_;
  std::string root_;
  FinderEnvironment env_;
};

TEST_F(FinderTest, EachLauncherAloneIsFound) {
  struct Case {
    const char* what;
    std::function<void(FinderTest&)> make;
    std::string documents;  // relative to the home
    const char* launcher;
  } cases[] = {
      {"native Steam",
       [](FinderTest& t) {
         t.Game(".local/share/Steam/steamapps/compatdata/212500" + std::string(kProton));
       },
       ".local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/",
       "Steam"},
      {"second library, new vdf",
       [](FinderTest& t) {
         WriteFile(t.H(".steam/steam/steamapps/libraryfolders.vdf"),
                   "\"libraryfolders\" { \"0\" { \"path\" \"" + t.H("lib2") +
                       "\" \"apps\" { \"212500\" \"1234\" } } }");
         t.Game("lib2/steamapps/compatdata/212500" + std::string(kProton));
       },
       "lib2/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/", "Steam"},
      {"old vdf",
       [](FinderTest& t) {
         WriteFile(t.H(".steam/root/steamapps/libraryfolders.vdf"),
                   "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n\t\"1\"\t\"" +
                       t.H("old lib") + "\"\n}\n");
         t.Game("old lib/steamapps/compatdata/212500" + std::string(kProton));
       },
       "old lib/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/", "Steam"},
      {"non-Steam game with a generated app id",
       [](FinderTest& t) {
         t.Game(".local/share/Steam/steamapps/compatdata/3141592653" + std::string(kProton));
       },
       ".local/share/Steam/steamapps/compatdata/3141592653/pfx/drive_c/users/steamuser/Documents/",
       "Steam"},
      {"Flatpak Steam's data root",
       [](FinderTest& t) {
         t.Game(".var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata/212500" +
                std::string(kProton));
       },
       ".var/app/com.valvesoftware.Steam/data/Steam/steamapps/compatdata/212500/pfx/drive_c/users/"
       "steamuser/Documents/",
       "Steam Flatpak"},
      {"WINEPREFIX",
       [](FinderTest& t) {
         t.env_.wine_prefix = t.H("prefixes/lotro");
         t.Game("prefixes/lotro/drive_c/users/player/Documents");
       },
       "prefixes/lotro/drive_c/users/player/Documents/", "WINEPREFIX"},
      {"OneLauncher's settings folder",
       [](FinderTest& t) {
         WriteFile(t.H(".local/share/onelauncher/games/abc/config.toml"),
                   "game_type = \"LOTRO\"\ngame_settings_directory = \"" + t.H("custom") + kGame +
                       "\"\n[wine]\nbuiltin_prefix_enabled = true\n");
         t.Game("custom");
       },
       "custom/", "OneLauncher"},
      {"OneLauncher's own prefix",
       [](FinderTest& t) {
         t.Game(".cache/onelauncher/wine/prefix/drive_c/users/player/Documents");
       },
       ".cache/onelauncher/wine/prefix/drive_c/users/player/Documents/", "OneLauncher"},
      {"OneLauncher's user prefix",
       [](FinderTest& t) {
         WriteFile(t.H(".local/share/onelauncher/games/x/config.toml"),
                   "[wine]\nuser_prefix_path = '" + t.H("pfx1") + "'\n");
         t.Game("pfx1/drive_c/users/someone/Documents");
       },
       "pfx1/drive_c/users/someone/Documents/", "OneLauncher"},
      {"lotro-launcher's settings folder",
       [](FinderTest& t) {
         WriteFile(t.H(".config/lotro-launcher/games/g1/config.json"),
                   "{\"name\": \"x\", \"settingsDirectory\": \"" + t.H("ll") + kGame + "\"}");
         t.Game("ll");
       },
       "ll/", "lotro-launcher"},
      {"Lutris prefix in a prefix folder, another user",
       [](FinderTest& t) { t.Game("Games/lotro/prefix/drive_c/users/bob/Documents"); },
       "Games/lotro/prefix/drive_c/users/bob/Documents/", "Lutris"},
      {"Heroic",
       [](FinderTest& t) { t.Game("Games/Heroic/Prefixes/LOTRO/drive_c/users/player/Documents"); },
       "Games/Heroic/Prefixes/LOTRO/drive_c/users/player/Documents/", "Heroic"},
      {"Bottles",
       [](FinderTest& t) {
         t.Game(".local/share/bottles/bottles/Lotro/drive_c/users/player/Documents");
       },
       ".local/share/bottles/bottles/Lotro/drive_c/users/player/Documents/", "Bottles"},
      {"another wine folder in the home",
       [](FinderTest& t) { t.Game(".wine-lotro/drive_c/users/player/Documents"); },
       ".wine-lotro/drive_c/users/player/Documents/", "Wine"},
      {"Heroic's default layout: one prefix per game in Prefixes/default",
       [](FinderTest& t) {
         t.Game("Games/Heroic/Prefixes/default/LOTRO/drive_c/users/player/Documents");
       },
       "Games/Heroic/Prefixes/default/LOTRO/drive_c/users/player/Documents/", "Heroic"},
      {"Heroic's game settings name a prefix elsewhere",
       [](FinderTest& t) {
         WriteFile(t.H(".config/heroic/GamesConfig/a1b2c3.json"),
                   "{\n  \"a1b2c3\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": \"" +
                       t.H("disk/lotro pfx") +
                       "\",\n    \"wineVersion\": {\"bin\": \"/usr/bin/wine\", \"type\": "
                       "\"wine\"}\n  },\n  \"version\": \"v0\"\n}\n");
         t.Game("disk/lotro pfx/drive_c/users/player/Documents");
       },
       "disk/lotro pfx/drive_c/users/player/Documents/", "Heroic"},
      {"Heroic Flatpak's game settings, a path from the home",
       [](FinderTest& t) {
         WriteFile(t.H(".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/x.json"),
                   "{\"x\": {\"winePrefix\": \"~/hp/x\"}}");
         t.Game("hp/x/drive_c/users/player/Documents");
       },
       "hp/x/drive_c/users/player/Documents/", "Heroic"},
      {"Heroic's folder for new prefixes moved",
       [](FinderTest& t) {
         WriteFile(t.H(".config/heroic/config.json"),
                   "{\"defaultSettings\": {\"defaultWinePrefix\": \"" + t.H("HeroicPfx") +
                       "\", \"winePrefix\": \"" + t.H("HeroicPfx/default") + "\"}}");
         t.Game("HeroicPfx/The Lord of the Rings Online/drive_c/users/player/Documents");
       },
       "HeroicPfx/The Lord of the Rings Online/drive_c/users/player/Documents/", "Heroic"},
      {"Lutris game settings name a prefix outside ~/Games",
       [](FinderTest& t) {
         WriteFile(t.H(".config/lutris/games/the-lord-of-the-rings-online-1700000000.yml"),
                   "game:\n  args: -skiprawdownload\n  exe: " + t.H("wine/lotro") +
                       "/drive_c/LOTRO/LotroLauncher.exe\n  prefix: " + t.H("wine/lotro") +
                       "\nsystem: {}\nwine:\n  version: lutris-7.2-2-x86_64\n");
         t.Game("wine/lotro/drive_c/users/player/Documents");
       },
       "wine/lotro/drive_c/users/player/Documents/", "Lutris"},
      {"newer Lutris keeps game settings in its data folder; a quoted, folded value",
       [](FinderTest& t) {
         WriteFile(t.H(".local/share/lutris/games/lotro-1.yml"),
                   "game:\n  prefix: '" + t.H("Lutris prefixes/The Lord of the") +
                       "\n    Rings Online'\n");
         t.Game("Lutris prefixes/The Lord of the Rings Online/drive_c/users/player/Documents");
       },
       "Lutris prefixes/The Lord of the Rings Online/drive_c/users/player/Documents/", "Lutris"},
      {"a Bottles library moved to another disk",
       [](FinderTest& t) {
         WriteFile(t.H(".local/share/bottles/data.yml"),
                   "custom_bottles_path: " + t.H("disk2/Bottles") + "\nnotifications: true\n");
         t.Game("disk2/Bottles/LOTRO/drive_c/users/player/Documents");
       },
       "disk2/Bottles/LOTRO/drive_c/users/player/Documents/", "Bottles"},
      {"Bottles Flatpak's library moved",
       [](FinderTest& t) {
         WriteFile(t.H(".var/app/com.usebottles.bottles/data/bottles/data.yml"),
                   "custom_bottles_path: \"~/B\"\n");
         t.Game("B/Games/drive_c/users/player/Documents");
       },
       "B/Games/drive_c/users/player/Documents/", "Bottles"},
      {"an older Wine's My Documents",
       [](FinderTest& t) {
         MakeDirs(t.H(".wine/drive_c/users/player/Documents"));
         t.Game(".wine/drive_c/users/player/My Documents");
       },
       ".wine/drive_c/users/player/My Documents/", "Wine"},
      {"My Documents in a Steam prefix",
       [](FinderTest& t) {
         t.Game(
             ".local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/"
             "My Documents");
       },
       ".local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/My Documents/",
       "Steam"},
      {"PlayOnLinux",
       [](FinderTest& t) {
         t.Game(".PlayOnLinux/wineprefix/LOTRO/drive_c/users/player/Documents");
       },
       ".PlayOnLinux/wineprefix/LOTRO/drive_c/users/player/Documents/", "PlayOnLinux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir fresh;
    UseHome(fresh.Path());
    c.make(*this);
    MakeDirs(H(c.documents) + kGame + "/PluginData/Anna");  // used, so it is taken
    std::string chosen;
    const auto listed = Chosen(&chosen);
    EXPECT_EQ(chosen, H(c.documents));
    EXPECT_EQ(listed, std::vector<std::string>{H(c.documents) + " (" + c.launcher + ")"});
  }
}

// The ranking: a folder with accounts first, then one with tunes, then the
// newest change below PluginData (account folders and their files).
TEST_F(FinderTest, RankingPutsTheFolderInUseFirst) {
  struct Folder {
    std::string docs;
    int accounts;
    bool tunes;
    int64_t folder_time = 0;  // of the account folders (0: now)
    int64_t file_time = 0;    // of the account files (0: now)
  };
  const std::string steam = ".steam/steam/steamapps/compatdata/212500" + std::string(kProton);
  const std::string wine = ".wine/drive_c/users/player/Documents";
  struct Case {
    const char* what;
    std::vector<Folder> folders;
    std::vector<std::string> order;  // documents folder (launcher), best first
  } cases[] = {
      {"a used folder beats an empty shadow and one with tunes alone",
       {{"Documents", 0, false}, {steam, 2, true}, {wine, 0, true}},
       {steam + "/ (Steam)", wine + "/ (Wine)", "Documents/ (Documents)"}},
      {"accounts beat tunes",
       {{"Documents", 0, true}, {wine, 1, false}},
       {wine + "/ (Wine)", "Documents/ (Documents)"}},
      {"tunes beat nothing",
       {{wine, 0, false}, {"Documents", 0, true}},
       {"Documents/ (Documents)", wine + "/ (Wine)"}},
      {"the newest change decides between used folders",
       {{"Documents", 1, true, 1500000000, 1500000000}, {wine, 1, true, 1600000000, 1600000000}},
       {wine + "/ (Wine)", "Documents/ (Documents)"}},
      {"an account file's time counts",
       {{"Documents", 1, true, 1500000000, 1700000000}, {wine, 1, true, 1600000000, 1600000000}},
       {"Documents/ (Documents)", wine + "/ (Wine)"}},
      {"more accounts do not beat a newer change",
       {{"Documents", 3, true, 1500000000, 1500000000}, {wine, 1, true, 1600000000, 1600000000}},
       {wine + "/ (Wine)", "Documents/ (Documents)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    UseHome(home.Path());
    for (const Folder& f : c.folders) {
      const std::string game = H(f.docs) + kGame;
      MakeDirs(game + "/Music");
      MakeDirs(game + "/PluginData");
      if (f.tunes) WriteFile(game + "/Music/deep/er/a.ABC", "X:1\n");
      for (int i = 0; i < f.accounts; ++i) {
        const std::string all = game + "/PluginData/acc" + std::to_string(i) + "/AllServers";
        WriteFile(all + "/SongbookData.csv", "");
        if (f.file_time) testing::SetMTime(all + "/SongbookData.csv", f.file_time);
        if (f.folder_time)
          for (const std::string& p : {all, all + "/.."}) testing::SetMTime(p, f.folder_time);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& o : c.order) expected.push_back(H(o));
    std::string chosen;
    EXPECT_EQ(Chosen(&chosen), expected);
    EXPECT_EQ(chosen + " (", expected.front().substr(0, chosen.size() + 2));
  }
}

TEST_F(FinderTest, DocumentsLinkedIntoTheHomeCountOnce) {
  Game("Documents", 1);
  MakeDirs(H(".steam/steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser"));
  ASSERT_EQ(symlink(H("Documents").c_str(),
                    H(".steam/steam/steamapps/compatdata/212500" + std::string(kProton)).c_str()),
            0);
  std::string chosen;
  EXPECT_EQ(Chosen(&chosen), std::vector<std::string>{H("Documents/ (Documents)")});
  EXPECT_EQ(chosen, H("Documents/"));
}

TEST_F(FinderTest, MixedHomesChooseTheUsedFolder) {
  struct Case {
    const char* what;
    std::function<void(FinderTest&)> make;
    std::vector<std::string> listed;  // relative to the home, best first
    std::string chosen;               // "" when none is chosen
  } cases[] = {
      {"Heroic settings and a Lutris default prefix: the one with accounts",
       [](FinderTest& t) {
         WriteFile(t.H(".config/heroic/GamesConfig/g.json"),
                   "{\"g\": {\"winePrefix\": \"" + t.H("hx") + "\"}}");
         t.Game("hx/drive_c/users/player/Documents", 0, true);
         t.Game("Games/lotro/drive_c/users/player/Documents", 2, true);
       },
       {"Games/lotro/drive_c/users/player/Documents/ (Lutris)",
        "hx/drive_c/users/player/Documents/ (Heroic)"},
       "Games/lotro/drive_c/users/player/Documents/"},
      {"a Lutris file naming a default Heroic prefix: listed once, under the first finder",
       [](FinderTest& t) {
         WriteFile(t.H(".config/lutris/games/l.yml"),
                   "game:\n  prefix: " + t.H("Games/Heroic/Prefixes/default/L") + "\n");
         t.Game("Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents", 1);
       },
       {"Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents/ (Lutris)"},
       "Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents/"},
      {"Documents and My Documents in one prefix: the used one",
       [](FinderTest& t) {
         t.Game(".wine/drive_c/users/player/Documents");
         t.Game(".wine/drive_c/users/player/My Documents", 1);
       },
       {".wine/drive_c/users/player/My Documents/ (Wine)",
        ".wine/drive_c/users/player/Documents/ (Wine)"},
       ".wine/drive_c/users/player/My Documents/"},
      {"an account beats tunes: a Heroic prefix logged into, Lutris with tunes only",
       [](FinderTest& t) {
         t.Game("Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents", 1, false);
         t.Game("Games/lotro/drive_c/users/player/Documents", 0, true);
       },
       {"Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents/ (Heroic)",
        "Games/lotro/drive_c/users/player/Documents/ (Lutris)"},
       "Games/Heroic/Prefixes/default/L/drive_c/users/player/Documents/"},
      {"only an unused shadow: listed, not chosen",
       [](FinderTest& t) { t.Game("Documents"); },
       {"Documents/ (Documents)"},
       ""},
      {"a used Bottles prefix beats OneLauncher's unused one",
       [](FinderTest& t) {
         t.Game(".cache/onelauncher/wine/prefix/drive_c/users/player/Documents");
         WriteFile(t.H(".local/share/bottles/data.yml"), "custom_bottles_path: " + t.H("b") + "\n");
         t.Game("b/lotro/drive_c/users/player/Documents", 0, true);
       },
       {"b/lotro/drive_c/users/player/Documents/ (Bottles)",
        ".cache/onelauncher/wine/prefix/drive_c/users/player/Documents/ (OneLauncher)"},
       "b/lotro/drive_c/users/player/Documents/"},
      {"a prefix named through dosdevices is not followed",
       [](FinderTest& t) {
         MakeDirs(t.H(".wine/dosdevices"));
         ASSERT_EQ(symlink("/", t.H(".wine/dosdevices/z:").c_str()), 0);
         WriteFile(t.H(".config/lutris/games/z.yml"),
                   "game:\n  prefix: " + t.H(".wine/dosdevices/z:") + t.H("hidden/pfx") + "\n");
         t.Game("hidden/pfx/drive_c/users/player/Documents", 1);
       },
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir fresh;
    UseHome(fresh.Path());
    c.make(*this);
    std::string chosen;
    const auto listed = Chosen(&chosen);
    std::vector<std::string> expected;
    for (const std::string& l : c.listed) expected.push_back(H(l));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(chosen, c.chosen.empty() ? "" : H(c.chosen));
  }
}

TEST_F(FinderTest, BrokenSettingsFilesChangeNothing) {
  const std::string steam = ".steam/steam/steamapps/compatdata/212500" + std::string(kProton);
  Game(steam, 1, true);
  MakeDirs(H("Games/x"));
  const std::vector<DocumentsPlace> before = SearchPlaces(env_);
  std::string chosen_before;
  const auto listed_before = Chosen(&chosen_before);
  ASSERT_EQ(chosen_before, H(steam + "/"));

  // Each names a game folder the search would find from a good file.
  Game("far");
  Game("far-prefix/drive_c/users/player/Documents");
  const std::string far_prefix = H("far-prefix");
  const std::string huge_gap = "# " + std::string(70000, 'x') + "\n";
  MakeDirs(H(".steam/steam/steamapps/libraryfolders.vdf"));  // a folder
  WriteFile(H(".local/share/onelauncher/games/a/config.toml"), std::string("\x00\xff[[\"=", 6));
  WriteFile(H(".local/share/onelauncher/games/b/config.toml"),
            huge_gap + "game_settings_directory = \"" + H("far") + kGame + "\"\n");
  WriteFile(H(".config/lotro-launcher/games/c/config.json"), "{\"settingsDirectory\": 5}");
  // Heroic: a folder named like a settings file, garbage, a key past the
  // read limit, a relative path, a number.
  MakeDirs(H(".config/heroic/GamesConfig/folder.json/inside"));
  WriteFile(H(".config/heroic/GamesConfig/folder.json/inside/x.json"),
            "{\"winePrefix\": \"" + far_prefix + "\"}");
  WriteFile(H(".config/heroic/GamesConfig/garbage.json"),
            std::string("\"\xff\x00{{\"winePrefix", 16));
  WriteFile(H(".config/heroic/GamesConfig/huge.json"),
            "{\"a\": \"" + std::string(70000, 'y') + "\", \"winePrefix\": \"" + far_prefix + "\"}");
  WriteFile(H(".config/heroic/GamesConfig/relative.json"), "{\"winePrefix\": \"far-prefix\"}");
  WriteFile(H(".config/heroic/config.json"), "{\"defaultWinePrefix\": 7, \"winePrefix\": null}");
  // Lutris: the same kinds, and a mapping where the path should be.
  MakeDirs(H(".config/lutris/games/folder.yml"));
  WriteFile(H(".config/lutris/games/garbage.yml"), std::string("\x00game:\n\xff prefix: '", 18));
  WriteFile(H(".config/lutris/games/huge.yml"), huge_gap + "game:\n  prefix: " + far_prefix + "\n");
  WriteFile(H(".config/lutris/games/one-long-line.yml"), std::string(200000, 'g'));
  WriteFile(H(".local/share/lutris/games/mapping.yml"),
            "game:\n  prefix:\n    path: " + far_prefix);
  WriteFile(H(".local/share/lutris/games/relative.yml"), "game:\n  prefix: far-prefix\n");
  // Bottles: a folder, and a key past the read limit.
  MakeDirs(H(".local/share/bottles/data.yml"));
  WriteFile(H(".var/app/com.usebottles.bottles/data/bottles/data.yml"),
            huge_gap + "custom_bottles_path: " + H("") + "\n");

  EXPECT_EQ(SearchPlaces(env_), before);
  std::string chosen;
  EXPECT_EQ(Chosen(&chosen), listed_before);
  EXPECT_EQ(chosen, chosen_before);
}

TEST(SettingsPathTest, OnlyAbsolutePathsOutsideDriveLetters) {
  struct Case {
    const char* value;
    const char* path;
  } cases[] = {
      {"/a/b", "/a/b"},
      {"/a/b///", "/a/b"},
      {"~/Games/x", "/home/me/Games/x"},
      {"~", "/home/me"},
      {"~other/x", ""},
      {"relative/x", ""},
      {"", ""},
      {"C:\\users\\x", ""},
      {"/home/me/.wine/dosdevices/z:/home/me/pfx", ""},
      {"/home/me/.wine/dosdevices", ""},
      {"/home/me/dosdevices-backup/pfx", "/home/me/dosdevices-backup/pfx"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SettingsPath(c.value, "/home/me"), c.path);
  }
  EXPECT_EQ(SettingsPath("~/x", ""), "");
}

TEST(CandidateSummaryTest, AccountsAndTunes) {
  struct Case {
    std::vector<std::string> accounts;
    int64_t tunes;
    bool capped;
    const char* summary;
  } cases[] = {
      {{}, 0, false, "no account, no tune files"},
      {{"Anna"}, 1, false, "1 account (Anna), 1 tune file"},
      {{"Anna", "bob"}, 0, false, "2 accounts (Anna, bob), 0 tune files"},
      {{}, 12, false, "no account, 12 tune files"},
      {{"a", "b", "c", "d"}, 250000, true, "4 accounts (a, b, c, ...), at least 250000 tune files"},
      {{}, 1, true, "no account, at least 1 tune file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    GameFolderCandidate g;
    g.accounts = c.accounts;
    g.tunes = c.tunes;
    g.tunes_capped = c.capped;
    EXPECT_EQ(CandidateSummary(g), c.summary);
  }
}

TEST_F(FinderTest, SearchedPlacesNameTheUsualFoldersEvenWhenMissing) {
  MakeDirs(H(".local/share/Steam"));
  const std::vector<DocumentsPlace> places = SearchPlaces(env_);
  std::vector<std::string> docs;
  for (const auto& p : places) docs.push_back(p.documents);
  const std::vector<std::string> expected = {
      H("Documents/"),
      H(".local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/"),
      H(".wine/drive_c/users/player/Documents/")};
  EXPECT_EQ(docs, expected);
}

TEST_F(FinderTest, RememberedChoiceComesFirstWhileItsFolderExists) {
  env_.xdg_config_home = H("cfg");
  Game("Documents", 3, true);
  Game("other");
  RememberDocuments(env_, H("other"));
  EXPECT_EQ(testing::ReadFile(H("cfg/tunecairn/documents")), H("other/") + "\n");
  // The same choice again writes nothing, not even a temporary file.
  testing::SetMTime(H("cfg/tunecairn/documents"), 1299320136);
  testing::SetMTime(H("cfg/tunecairn"), 1299320136);
  RememberDocuments(env_, H("other/"));
  EXPECT_EQ(testing::MTime(H("cfg/tunecairn/documents")), 1299320136);
  EXPECT_EQ(testing::MTime(H("cfg/tunecairn")), 1299320136);
  GameFolderChoice c = FindGameFolder(env_);
  EXPECT_EQ(c.documents, H("other/"));
  EXPECT_TRUE(c.remembered);
  // The search does not reach it: it joins the candidates as the player's.
  ASSERT_EQ(c.candidates.size(), 2u);
  EXPECT_EQ(c.candidates[1].place, (DocumentsPlace{H("other/"), GameFolderSource::kChosen}));
  testing::RemoveTree(H("other") + kGame);
  c = FindGameFolder(env_);
  EXPECT_EQ(c.documents, H("Documents/"));
  EXPECT_FALSE(c.remembered);
  // Looked at all the same: where the search says it looked.
  const DocumentsPlace gone{H("other/"), GameFolderSource::kChosen};
  EXPECT_EQ(std::count(c.searched.begin(), c.searched.end(), gone), 1);
  // A remembered folder the search reaches is named once.
  RememberDocuments(env_, H(".wine/drive_c/users/player/Documents"));
  c = FindGameFolder(env_);
  EXPECT_EQ(c.searched, SearchPlaces(env_));
}

TEST_F(FinderTest, WindowsSearchesOnlyItsDocumentsFolder) {
  env_.search_prefixes = false;
  Game(".wine/drive_c/users/player/Documents", 1);
  const std::vector<DocumentsPlace> only = {{H("Documents/"), GameFolderSource::kDocuments}};
  EXPECT_EQ(SearchPlaces(env_), only);
  // The choice is remembered below the application data folder, when known.
  EXPECT_EQ(RememberedChoicePath(env_), "");
  env_.app_data = "AppData";  // not absolute: not used
  EXPECT_EQ(RememberedChoicePath(env_), "");
  env_.app_data = H("AppData/Roaming/");
  EXPECT_EQ(RememberedChoicePath(env_), H("AppData/Roaming/Tunecairn/documents"));
  Game("moved", 1);
  RememberDocuments(env_, H("moved"));
  EXPECT_EQ(RememberedDocuments(env_), H("moved/"));
  const GameFolderChoice c = FindGameFolder(env_);
  EXPECT_EQ(c.documents, H("moved/"));
  EXPECT_TRUE(c.remembered);
  // A relative path in the file (written by hand) is no choice.
  WriteFile(H("AppData/Roaming/Tunecairn/documents"), "moved\r\n");
  EXPECT_EQ(RememberedDocuments(env_), "");
}

// The process's own environment asks the system for its Documents when the
// search needs it, and a test's stays as it was set.
TEST_F(FinderTest, TheSystemsDocumentsAreAskedWhenSearched) {
  FinderEnvironment own = FinderEnvironment::Current();
  own.search_prefixes = false;
  ASSERT_FALSE(os::PersonalFolderPath().empty());
  EXPECT_EQ(
      SearchPlaces(own),
      (std::vector<DocumentsPlace>{{os::PersonalFolderPath(), GameFolderSource::kDocuments}}));
  EXPECT_EQ(env_.SystemDocuments(), H("Documents/"));
}

TEST_F(FinderTest, CountsTuneFilesBelowMusic) {
  Game("Documents", 0, true);
  WriteFile(H("Documents") + kGame + "/Music/b.txt", "");
  WriteFile(H("Documents") + kGame + "/Music/c.mid", "");
  EXPECT_EQ(CountTuneFiles(H("Documents/")), 2);
}

TEST_F(FinderTest, GameFolderValueHoldsEveryFolderBelowTheDocuments) {
  for (const std::string& docs : {H("mine"), H("mine/")}) {
    SCOPED_TRACE(docs);
    const GameFolder f = GameFolderAt(docs);
    EXPECT_EQ(f.documents, H("mine/"));
    EXPECT_EQ(f.game, H("mine/The Lord of the Rings Online"));
    EXPECT_EQ(f.music, H("mine/The Lord of the Rings Online/Music"));
    EXPECT_EQ(f.plugin_data, H("mine/The Lord of the Rings Online/PluginData"));
  }
}

TEST_F(FinderTest, TheGameFolderItselfNamesItsParent) {
  Game("mine", 1);
  // A documents folder that happens to carry the game's name holds the game.
  Game("odd/The Lord of the Rings Online", 1);
  struct Case {
    std::string named, documents;
    bool was_game_folder;
  };
  const Case cases[] = {
      {H("mine"), H("mine"), false},
      {H("mine/"), H("mine"), false},
      {H("mine") + kGame, H("mine"), true},
      {H("mine") + kGame + "//", H("mine"), true},
      {H("odd") + kGame, H("odd") + kGame, false},
      {H("odd") + kGame + kGame, H("odd") + kGame, true},
      {"/The Lord of the Rings Online", "/", true},
      {"The Lord of the Rings Online", ".", true},
      {H("nothing"), H("nothing"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const NamedDocuments n = DocumentsNamedBy(c.named);
    EXPECT_EQ(n.documents, c.documents);
    EXPECT_EQ(n.was_game_folder, c.was_game_folder);
  }
}

// A folder inside or around the game's that a player names for the
// documents folder: only the plain shapes, and only where the game is.
TEST_F(FinderTest, AFolderInsideOrAroundTheGameFolderNamesItsDocuments) {
  Game("docs", 1, true);
  MakeDirs(H("docs") + kGame + "/PluginData/acc0/AllServers");
  MakeDirs(H("docs") + kGame + "/Music/Folk");
  const std::string pfx = H("pfx");
  Game("pfx/drive_c/users/steamuser/Documents", 1);
  MakeDirs(pfx + "/drive_c/users/Public");
  Game("old/drive_c/users/me/My Documents");
  // Two users with the game: the one with an account, as a run ranks them.
  Game("two/drive_c/users/alice/Documents");
  Game("two/drive_c/users/bob/Documents", 1);
  MakeDirs(H("empty/drive_c/users/nobody/Documents"));
  MakeDirs(H("plain/Music"));
  struct Case {
    std::string named, documents, named_as;
  };
  const std::string g = H("docs") + kGame;
  const Case cases[] = {
      {g + "/Music", H("docs"), "the game's Music folder"},
      {g + "/Music/", H("docs"), "the game's Music folder"},
      {g + "/music", H("docs"), "the game's Music folder"},
      {g + "/PluginData", H("docs"), "the game's PluginData folder"},
      {g + "/PluginData/acc0", H("docs"), "the folder of account \"acc0\""},
      {g + "/PluginData/acc0/AllServers", H("docs"), "the AllServers folder of account \"acc0\""},
      {pfx, pfx + "/drive_c/users/steamuser/Documents", "a Wine prefix"},
      {pfx + "/drive_c/users/steamuser", pfx + "/drive_c/users/steamuser/Documents",
       "a user's folder in a Wine prefix"},
      {H("old"), H("old/drive_c/users/me/My Documents"), "a Wine prefix"},
      {H("two"), H("two/drive_c/users/bob/Documents"), "a Wine prefix"},
      // Other shapes are left alone.
      {g + "/Music/Folk", "", ""},
      {g + "/PluginData/acc0/AllServers/x", "", ""},
      {pfx + "/drive_c", "", ""},
      {pfx + "/drive_c/users", "", ""},
      {pfx + "/drive_c/users/Public", "", ""},
      {H("empty"), "", ""},
      {H("plain/Music"), "", ""},
      {H("docs"), "", ""},
      {H(""), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const NearGameFolder near = DocumentsAround(c.named);
    EXPECT_EQ(near.documents, c.documents);
    if (!c.documents.empty()) {
      EXPECT_EQ(near.named_as, c.named_as);
    }
  }
}

}  // namespace
}  // namespace tunecairn
