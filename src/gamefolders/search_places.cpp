// Where the launchers put the game: every place searched for the documents
// folder, from the launchers' own settings files.
#include <algorithm>
#include <string>
#include <vector>

#include "gamefolders/folder_paths.h"
#include "gamefolders/game_folders.h"
#include "gamefolders/launcher_config.h"
#include "gamefolders/steam_library.h"
#include "platform/os.h"

namespace tunecairn {

using namespace detail;

namespace {

constexpr size_t kSettingsFilesLimit = 1000;  // settings files read in one folder

// Names of the folders in `path`, sorted; links to folders count as folders.
std::vector<std::string> Subfolders(const std::string& path) {
  std::vector<std::string> names;
  os::RawEntry e;
  os::ListingPtr listing;
  if (os::ListOpen(Join(path, "*"), listing, e) != 0) return names;
  do {
    if ((e.attributes & os::kAttrDirectory) && e.name != "." && e.name != "..")
      names.push_back(e.name);
  } while (os::ListNext(*listing, e) == 0);
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the files in `path` ending in `ext`, sorted; a bounded number.
std::vector<std::string> SettingsFiles(const std::string& path, const char* ext) {
  std::vector<std::string> names;
  const std::string end = ext;
  os::RawEntry e;
  os::ListingPtr listing;
  if (os::ListOpen(Join(path, "*"), listing, e) != 0) return names;
  do {
    if (!(e.attributes & os::kAttrDirectory) && e.name.size() > end.size() &&
        e.name.compare(e.name.size() - end.size(), end.size(), end) == 0)
      names.push_back(e.name);
  } while (names.size() < kSettingsFilesLimit && os::ListNext(*listing, e) == 0);
  std::sort(names.begin(), names.end());
  return names;
}

bool ContainsNoCase(const std::string& text, const char* word) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower.find(word) != std::string::npos;
}

class PlaceList {
 public:
  PlaceList(const FinderEnvironment& env) : env_(env) {}

  void Documents(const std::string& documents, GameFolderSource source) {
    if (documents.empty()) return;
    DocumentsPlace p{WithDelim(documents), source};
    for (const DocumentsPlace& q : places_)
      if (q.documents == p.documents) return;
    places_.push_back(std::move(p));
  }

  // The settings folder itself, as launchers store it: its parent is the
  // documents folder.
  void SettingsFolder(const std::string& settings, GameFolderSource source) {
    const std::string path = SettingsPath(settings, env_.home);
    if (!path.empty()) Documents(Parent(path), source);
  }

  // A Wine prefix: the Documents of "steamuser", of the host user, then of
  // every other user except Public; each user's "My Documents" too where an
  // older Wine made one. `always` names the usual user's folder even when
  // the prefix is not there (the places a player expects to hear of).
  void Prefix(const std::string& prefix, GameFolderSource source, const std::string& always = "") {
    if (prefix.empty()) return;
    const std::string users = Join(Join(prefix, "drive_c"), "users");
    if (!always.empty()) Documents(Join(Join(users, always), "Documents"), source);
    if (!os::DirectoryExists(Join(prefix, "drive_c"))) return;
    const std::vector<std::string> present = Subfolders(users);
    std::vector<std::string> order = {"steamuser", env_.user};
    for (const std::string& u : present)
      if (u != "Public" && u != "steamuser" && u != env_.user) order.push_back(u);
    for (const std::string& u : order) {
      if (u.empty() || std::find(present.begin(), present.end(), u) == present.end()) continue;
      Documents(Join(Join(users, u), "Documents"), source);
      const std::string old = Join(Join(users, u), "My Documents");
      if (os::DirectoryExists(old)) Documents(old, source);
    }
  }

  // A prefix named by a settings file.
  void NamedPrefix(const std::string& value, GameFolderSource source) {
    Prefix(SettingsPath(value, env_.home), source);
  }

  // Every folder in `parent` as a prefix.
  void PrefixesIn(const std::string& parent, GameFolderSource source) {
    for (const std::string& name : Subfolders(parent)) Prefix(Join(parent, name), source);
  }

  std::vector<DocumentsPlace> Take() { return std::move(places_); }

 private:
  const FinderEnvironment& env_;
  std::vector<DocumentsPlace> places_;
};

std::string DataHome(const FinderEnvironment& env) {
  return env.xdg_data_home.empty() ? Join(env.home, ".local/share") : env.xdg_data_home;
}
std::string ConfigHome(const FinderEnvironment& env) {
  return env.xdg_config_home.empty() ? Join(env.home, ".config") : env.xdg_config_home;
}
std::string CacheHome(const FinderEnvironment& env) {
  return env.xdg_cache_home.empty() ? Join(env.home, ".cache") : env.xdg_cache_home;
}

void SteamPlaces(const FinderEnvironment& env, PlaceList& out) {
  static const struct {
    const char* root;
    GameFolderSource source;
  } kSteamRoots[] = {
      {".local/share/Steam", GameFolderSource::kSteam},
      {".steam/steam", GameFolderSource::kSteam},
      {".steam/root", GameFolderSource::kSteam},
      {".steam/debian-installation", GameFolderSource::kSteam},
      {".var/app/com.valvesoftware.Steam/.local/share/Steam", GameFolderSource::kSteamFlatpak},
      {".var/app/com.valvesoftware.Steam/data/Steam", GameFolderSource::kSteamFlatpak},
      {"snap/steam/common/.local/share/Steam", GameFolderSource::kSteam},
  };
  for (const auto& steam : kSteamRoots) {
    const std::string root = Join(env.home, steam.root);
    if (!os::DirectoryExists(root)) continue;
    std::vector<std::string> libraries = {root};
    for (std::string lib :
         ParseLibraryFolderPaths(ReadHead(Join(Join(root, "steamapps"), "libraryfolders.vdf")))) {
      while (lib.size() > 1 && lib.back() == '/') lib.pop_back();
      if (std::find(libraries.begin(), libraries.end(), lib) == libraries.end())
        libraries.push_back(lib);
    }
    for (const std::string& lib : libraries) {
      const std::string compat = Join(Join(lib, "steamapps"), "compatdata");
      // The game's own app first; a standalone client added to Steam gets a
      // generated id, so every other prefix follows.
      out.Prefix(Join(Join(compat, "212500"), "pfx"), steam.source, "steamuser");
      for (const std::string& id : Subfolders(compat))
        if (id != "212500") out.Prefix(Join(Join(compat, id), "pfx"), steam.source);
    }
  }
}

void LauncherPlaces(const FinderEnvironment& env, PlaceList& out) {
  const std::string data = DataHome(env), config = ConfigHome(env), cache = CacheHome(env);
  const std::string one_games = Join(Join(data, "onelauncher"), "games");
  for (const std::string& game : Subfolders(one_games)) {
    const std::string toml = ReadHead(Join(Join(one_games, game), "config.toml"));
    out.SettingsFolder(TomlString(toml, "", "game_settings_directory"),
                       GameFolderSource::kOneLauncher);
    out.NamedPrefix(TomlString(toml, "wine", "user_prefix_path"), GameFolderSource::kOneLauncher);
  }
  out.Prefix(Join(Join(Join(cache, "onelauncher"), "wine"), "prefix"),
             GameFolderSource::kOneLauncher);

  const std::string ll_games = Join(Join(config, "lotro-launcher"), "games");
  for (const std::string& game : Subfolders(ll_games))
    out.SettingsFolder(
        JsonString(ReadHead(Join(Join(ll_games, game), "config.json")), "settingsDirectory"),
        GameFolderSource::kLotroLauncher);
  out.Prefix(Join(Join(data, "lotro-launcher"), "prefix"), GameFolderSource::kLotroLauncher);
}

// Lutris: each game's settings name its prefix ("prefix:" in "game:"),
// wherever the player put it; newer versions keep them in the data folder.
void LutrisPlaces(const FinderEnvironment& env, PlaceList& out) {
  const std::string flatpak = Join(env.home, ".var/app/net.lutris.Lutris");
  for (const std::string& games :
       {Join(ConfigHome(env), "lutris/games"), Join(DataHome(env), "lutris/games"),
        Join(flatpak, "config/lutris/games"), Join(flatpak, "data/lutris/games")})
    for (const std::string& file : SettingsFiles(games, ".yml"))
      out.NamedPrefix(YamlString(ReadHead(Join(games, file)), "game", "prefix"),
                      GameFolderSource::kLutris);
  const std::string games = Join(env.home, "Games");
  for (const std::string& game : Subfolders(games))
    if (game != "Heroic") {
      out.Prefix(Join(games, game), GameFolderSource::kLutris);
      out.Prefix(Join(Join(games, game), "prefix"), GameFolderSource::kLutris);
    }
}

// Heroic: one prefix per game in "Prefixes/default" (older versions: in
// "Prefixes"), or wherever a game's settings put it ("winePrefix"); the
// general settings name the folder of new prefixes and the shared prefix.
void HeroicPlaces(const FinderEnvironment& env, PlaceList& out) {
  const GameFolderSource heroic = GameFolderSource::kHeroic;
  const std::string prefixes = Join(env.home, "Games/Heroic/Prefixes");
  out.PrefixesIn(prefixes, heroic);
  out.PrefixesIn(Join(prefixes, "default"), heroic);
  for (const std::string& settings :
       {Join(ConfigHome(env), "heroic"),
        Join(env.home, ".var/app/com.heroicgameslauncher.hgl/config/heroic")}) {
    const std::string general = ReadHead(Join(settings, "config.json"));
    const std::string folder = SettingsPath(JsonString(general, "defaultWinePrefix"), env.home);
    if (!folder.empty()) out.PrefixesIn(folder, heroic);
    out.NamedPrefix(JsonString(general, "winePrefix"), heroic);
    const std::string games = Join(settings, "GamesConfig");
    for (const std::string& file : SettingsFiles(games, ".json"))
      out.NamedPrefix(JsonString(ReadHead(Join(games, file)), "winePrefix"), heroic);
  }
}

// Bottles: one prefix per bottle, in its own folder or in the library the
// player moved elsewhere ("custom_bottles_path").
void BottlesPlaces(const FinderEnvironment& env, PlaceList& out) {
  const GameFolderSource bottles = GameFolderSource::kBottles;
  for (const std::string& data : {Join(DataHome(env), "bottles"),
                                  Join(env.home, ".var/app/com.usebottles.bottles/data/bottles")}) {
    out.PrefixesIn(Join(data, "bottles"), bottles);
    const std::string custom = SettingsPath(
        YamlString(ReadHead(Join(data, "data.yml")), "", "custom_bottles_path"), env.home);
    if (!custom.empty()) out.PrefixesIn(custom, bottles);
  }
}

void WinePlaces(const FinderEnvironment& env, PlaceList& out) {
  const std::string& h = env.home;
  out.PrefixesIn(Join(h, ".PlayOnLinux/wineprefix"), GameFolderSource::kPlayOnLinux);
  out.PrefixesIn(Join(h, ".local/share/wineprefixes"), GameFolderSource::kWine);
  out.Prefix(Join(h, ".wine"), GameFolderSource::kWine, env.user);
  for (const std::string& name : Subfolders(h))
    if (name != ".wine" && ContainsNoCase(name, "wine"))
      out.Prefix(Join(h, name), GameFolderSource::kWine);
}

// Letter case aside (Windows' folder names ignore it), for the game's own
// folder names.
bool SameName(const std::string& a, const char* b) {
  const std::string bs = b;
  if (a.size() != bs.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = bs[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// `path` cut into the folder above and the last name, by either separator
// (character by character: a double-byte name may end in byte 0x5C).
bool SplitLast(const std::string& path, std::string& parent, std::string& name) {
  const size_t slash = os::FindLastChar(path, '/'), delim = os::FindLastChar(path, os::kPathDelim);
  const size_t cut = slash == std::string::npos   ? delim
                     : delim == std::string::npos ? slash
                                                  : std::max(slash, delim);
  if (cut == std::string::npos || cut + 1 >= path.size()) return false;
  parent = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
  name = path.substr(cut + 1);
  return true;
}

// The documents folders of a Wine user's folder that hold the game.
void UserDocuments(const std::string& user, std::vector<DocumentsPlace>& out) {
  for (const char* docs : {"Documents", "My Documents"}) {
    const std::string d = Join(user, docs);
    if (HoldsGameFolder(d)) out.push_back({WithDelim(d), GameFolderSource::kChosen});
  }
}

}  // namespace

NearGameFolder DocumentsAround(const std::string& named) {
  NearGameFolder near;
  const std::string folder = WithoutTrailingDelims(named);
  // Inside: the game folder's Music or PluginData, an account's folder, its
  // AllServers.
  std::vector<std::string> names;
  std::string at = folder, parent, name;
  for (int depth = 0; depth < 4 && SplitLast(at, parent, name); ++depth) {
    names.insert(names.begin(), name);
    at = parent;
    if (!SameName(names.front(), kGameFolderName) || names.size() < 2) continue;
    const size_t below = names.size() - 1;  // names below the game folder
    const std::string& first = names[1];
    std::string what;
    if (below == 1 && SameName(first, kMusicFolderName)) {
      what = "the game's Music folder";
    } else if (SameName(first, kPluginDataFolderName)) {
      if (below == 1) what = "the game's PluginData folder";
      if (below == 2) what = "the folder of account \"" + names[2] + "\"";
      if (below == 3 && SameName(names[3], kAllServersFolder))
        what = "the AllServers folder of account \"" + names[2] + "\"";
    }
    if (what.empty() || !HoldsGameFolder(at)) return near;
    near.documents = at;
    near.named_as = what;
    return near;
  }
  // Around: a Wine prefix, or a user's folder in one.
  std::vector<DocumentsPlace> found;
  std::string users_parent, users;
  if (SplitLast(folder, users, name) && SplitLast(users, users_parent, name) &&
      SameName(name, "users") && SplitLast(users_parent, parent, name) &&
      SameName(name, "drive_c")) {
    UserDocuments(folder, found);
    near.named_as = "a user's folder in a Wine prefix";
  } else if (os::DirectoryExists(Join(folder, "drive_c"))) {
    const std::string in_prefix = Join(Join(folder, "drive_c"), "users");
    for (const std::string& user : Subfolders(in_prefix))
      UserDocuments(Join(in_prefix, user), found);
    near.named_as = "a Wine prefix";
  }
  // Several users with the game: the one a run would take of them.
  const std::vector<GameFolderCandidate> ranked = RankCandidates(found);
  if (ranked.empty()) return NearGameFolder();
  near.documents = WithoutTrailingDelims(ranked.front().place.documents);
  return near;
}

std::vector<DocumentsPlace> SearchPlaces(const FinderEnvironment& env) {
  PlaceList out(env);
  out.Documents(env.SystemDocuments(), GameFolderSource::kDocuments);
  if (!env.search_prefixes || env.home.empty()) return out.Take();
  out.Documents(Join(env.home, "Documents"), GameFolderSource::kDocuments);
  if (!env.wine_prefix.empty() && env.wine_prefix[0] == '/')
    out.Prefix(env.wine_prefix, GameFolderSource::kWinePrefixVar);
  SteamPlaces(env, out);
  LauncherPlaces(env, out);
  LutrisPlaces(env, out);
  HeroicPlaces(env, out);
  BottlesPlaces(env, out);
  WinePlaces(env, out);
  return out.Take();
}

}  // namespace tunecairn
