#include "gamefolders/game_folders.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "gamefolders/launcher_config.h"
#include "gamefolders/steam_library.h"
#include "platform/os.h"

namespace tunecairn {

namespace {

constexpr size_t kConfigLimit = 64 * 1024;
constexpr int kTuneSearchBudget = 5000;  // entries looked at before giving up on "has tunes"

std::string& DocumentsOverride() {
  static std::string path;
  return path;
}

std::string WithDelim(std::string p) {
  if (!p.empty() && p.back() != os::kPathDelim) p += os::kPathDelim;
  return p;
}

std::string Join(const std::string& a, const std::string& b) {
  return a.empty() || a.back() == os::kPathDelim ? a + b : a + os::kPathDelim + b;
}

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

// The first 64 KiB of a settings file; "" when it cannot be read.
std::string ReadHead(const std::string& path) {
  if (!os::FileExists(path)) return std::string();
  try {
    os::InputFile in(path, false);
    std::string text(kConfigLimit, '\0');
    size_t used = 0;
    while (used < text.size()) {
      const size_t n = in.Read(&text[used], text.size() - used);
      if (n == 0) break;
      used += n;
    }
    text.resize(used);
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string Parent(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == os::kPathDelim)) path.pop_back();
  const size_t cut = path.find_last_of(os::kPathDelim);
  return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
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

  void Documents(const std::string& documents, const char* launcher) {
    if (documents.empty()) return;
    DocumentsPlace p{WithDelim(documents), launcher};
    for (const DocumentsPlace& q : places_)
      if (q.documents == p.documents) return;
    places_.push_back(std::move(p));
  }

  // The settings folder itself, as launchers store it: its parent is the
  // documents folder.
  void SettingsFolder(const std::string& settings, const char* launcher) {
    if (!settings.empty() && settings[0] == '/') Documents(Parent(settings), launcher);
  }

  // A Wine prefix: the Documents of "steamuser", of the host user, then of
  // every other user except Public. `always` names the usual user's folder
  // even when the prefix is not there (the places a player expects to hear of).
  void Prefix(const std::string& prefix, const char* launcher, const std::string& always = "") {
    if (prefix.empty()) return;
    const std::string users = Join(Join(prefix, "drive_c"), "users");
    if (!always.empty()) Documents(Join(Join(users, always), "Documents"), launcher);
    if (!os::DirectoryExists(Join(prefix, "drive_c"))) return;
    const std::vector<std::string> present = Subfolders(users);
    std::vector<std::string> order = {"steamuser", env_.user};
    for (const std::string& u : present)
      if (u != "Public" && u != "steamuser" && u != env_.user) order.push_back(u);
    for (const std::string& u : order)
      if (!u.empty() && std::find(present.begin(), present.end(), u) != present.end())
        Documents(Join(Join(users, u), "Documents"), launcher);
  }

  // Every folder in `parent` (and, with `sub`, its subfolder `sub`) as a prefix.
  void PrefixesIn(const std::string& parent, const char* launcher, const char* sub = nullptr) {
    for (const std::string& name : Subfolders(parent)) {
      Prefix(Join(parent, name), launcher);
      if (sub) Prefix(Join(Join(parent, name), sub), launcher);
    }
  }

  std::vector<DocumentsPlace> Take() { return std::move(places_); }

 private:
  const FinderEnvironment& env_;
  std::vector<DocumentsPlace> places_;
};

void SteamPlaces(const FinderEnvironment& env, PlaceList& out) {
  static const char* const kSteamRoots[] = {
      ".local/share/Steam",
      ".steam/steam",
      ".steam/root",
      ".steam/debian-installation",
      ".var/app/com.valvesoftware.Steam/.local/share/Steam",
      ".var/app/com.valvesoftware.Steam/data/Steam",
      "snap/steam/common/.local/share/Steam",
  };
  for (const char* root_name : kSteamRoots) {
    const std::string root = Join(env.home, root_name);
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
      out.Prefix(Join(Join(compat, "212500"), "pfx"), "Steam", "steamuser");
      for (const std::string& id : Subfolders(compat))
        if (id != "212500") out.Prefix(Join(Join(compat, id), "pfx"), "Steam");
    }
  }
}

void LauncherPlaces(const FinderEnvironment& env, PlaceList& out) {
  const std::string data =
      env.xdg_data_home.empty() ? Join(env.home, ".local/share") : env.xdg_data_home;
  const std::string config =
      env.xdg_config_home.empty() ? Join(env.home, ".config") : env.xdg_config_home;
  const std::string cache =
      env.xdg_cache_home.empty() ? Join(env.home, ".cache") : env.xdg_cache_home;
  const std::string one_games = Join(Join(data, "onelauncher"), "games");
  for (const std::string& game : Subfolders(one_games)) {
    const std::string toml = ReadHead(Join(Join(one_games, game), "config.toml"));
    out.SettingsFolder(TomlString(toml, "", "game_settings_directory"), "OneLauncher");
    const std::string prefix = TomlString(toml, "wine", "user_prefix_path");
    if (!prefix.empty() && prefix[0] == '/') out.Prefix(prefix, "OneLauncher");
  }
  out.Prefix(Join(Join(Join(cache, "onelauncher"), "wine"), "prefix"), "OneLauncher");

  const std::string ll_games = Join(Join(config, "lotro-launcher"), "games");
  for (const std::string& game : Subfolders(ll_games))
    out.SettingsFolder(
        JsonString(ReadHead(Join(Join(ll_games, game), "config.json")), "settingsDirectory"),
        "lotro-launcher");
  out.Prefix(Join(Join(data, "lotro-launcher"), "prefix"), "lotro-launcher");
}

void WinePlaces(const FinderEnvironment& env, PlaceList& out) {
  const std::string& h = env.home;
  const std::string games = Join(h, "Games");
  for (const std::string& game : Subfolders(games))
    if (game != "Heroic") {
      out.Prefix(Join(games, game), "Lutris");
      out.Prefix(Join(Join(games, game), "prefix"), "Lutris");
    }
  out.PrefixesIn(Join(games, "Heroic/Prefixes"), "Heroic");
  out.PrefixesIn(Join(h, ".local/share/bottles/bottles"), "Bottles");
  out.PrefixesIn(Join(h, ".var/app/com.usebottles.bottles/data/bottles/bottles"), "Bottles");
  out.PrefixesIn(Join(h, ".PlayOnLinux/wineprefix"), "PlayOnLinux");
  out.PrefixesIn(Join(h, ".local/share/wineprefixes"), "winetricks");
  out.Prefix(Join(h, ".wine"), "Wine", env.user);
  for (const std::string& name : Subfolders(h))
    if (name != ".wine" && ContainsNoCase(name, "wine")) out.Prefix(Join(h, name), "Wine");
}

// The tune files below `folder`, counted until `enough` are found or the
// budget of listed entries is spent; at most `max_depth` folders deep.
int64_t CountTunes(const std::string& folder, int depth, int max_depth, int64_t enough,
                   int64_t& budget) {
  os::RawEntry e;
  os::ListingPtr listing;
  if (depth > max_depth || os::ListOpen(Join(folder, "*"), listing, e) != 0) return 0;
  std::vector<std::string> subs;
  int64_t n = 0;
  do {
    if (--budget < 0) return n;
    if (e.attributes & os::kAttrDirectory) {
      if (!e.name.empty() && e.name[0] != '.') subs.push_back(e.name);
    } else if (TSongList::IsTuneFile(e.name) && ++n >= enough) {
      return n;
    }
  } while (os::ListNext(*listing, e) == 0);
  listing.reset();
  for (const std::string& sub : subs) {
    n += CountTunes(Join(folder, sub), depth + 1, max_depth, enough - n, budget);
    if (n >= enough || budget < 0) break;
  }
  return n;
}

GameFolderCandidate Examine(const DocumentsPlace& place) {
  GameFolderCandidate c;
  c.place = place;
  const std::string game = Join(place.documents, kGameFolderName);
  const std::string plugin_data = Join(game, kPluginDataFolderName);
  os::RawEntry e;
  os::ListingPtr listing;
  if (os::ListOpen(Join(plugin_data, "*"), listing, e) == 0) {
    std::vector<std::string> accounts;
    do {
      if ((e.attributes & os::kAttrDirectory) && !e.name.empty() && e.name[0] != '.') {
        accounts.push_back(e.name);
        c.last_change = std::max(c.last_change, e.mtime_unix);
      }
    } while (os::ListNext(*listing, e) == 0);
    listing.reset();
    c.accounts = static_cast<int>(accounts.size());
    for (const std::string& a : accounts) {
      if (os::ListOpen(Join(Join(Join(plugin_data, a), kAllServersFolder), "*"), listing, e) != 0)
        continue;
      do c.last_change = std::max(c.last_change, e.mtime_unix);
      while (os::ListNext(*listing, e) == 0);
      listing.reset();
    }
  }
  int64_t budget = kTuneSearchBudget;
  c.has_tunes = CountTunes(Join(game, kMusicFolderName), 0, 16, 1, budget) > 0;
  return c;
}

}  // namespace

void SetDocumentsFolder(const std::string& path) { DocumentsOverride() = WithDelim(path); }

std::string DocumentsFolderOverride() { return DocumentsOverride(); }

std::string DocumentsFolderPath() {
  if (!DocumentsOverride().empty()) return DocumentsOverride();
  return os::PersonalFolderPath();
}

std::string MusicFolderPath() {
  return DocumentsFolderPath() + kGameFolderName + os::kPathDelim + kMusicFolderName;
}

std::string PluginDataFolderPath() {
  return DocumentsFolderPath() + kGameFolderName + os::kPathDelim + kPluginDataFolderName;
}

FinderEnvironment FinderEnvironment::Current() {
  FinderEnvironment env;
  env.home = os::HomeFolder();
  env.user = os::UserName();
  env.system_documents = os::PersonalFolderPath();
  env.xdg_config_home = os::EnvironmentVariable("XDG_CONFIG_HOME");
  env.xdg_data_home = os::EnvironmentVariable("XDG_DATA_HOME");
  env.xdg_cache_home = os::EnvironmentVariable("XDG_CACHE_HOME");
  env.wine_prefix = os::EnvironmentVariable("WINEPREFIX");
  env.search_prefixes = os::kGameRunsInPrefixes;
  return env;
}

std::vector<DocumentsPlace> SearchPlaces(const FinderEnvironment& env) {
  PlaceList out(env);
  out.Documents(env.system_documents, "Documents");
  if (!env.search_prefixes || env.home.empty()) return out.Take();
  out.Documents(Join(env.home, "Documents"), "Documents");
  if (!env.wine_prefix.empty() && env.wine_prefix[0] == '/')
    out.Prefix(env.wine_prefix, "Wine (WINEPREFIX)");
  SteamPlaces(env, out);
  LauncherPlaces(env, out);
  WinePlaces(env, out);
  return out.Take();
}

bool HoldsGameFolder(const std::string& documents) {
  return !documents.empty() && os::DirectoryExists(Join(documents, kGameFolderName));
}

std::vector<GameFolderCandidate> RankCandidates(const std::vector<DocumentsPlace>& places) {
  std::vector<GameFolderCandidate> found;
  std::vector<os::FolderId> seen;  // one entry per real folder, however it was reached
  for (const DocumentsPlace& p : places) {
    if (!HoldsGameFolder(p.documents)) continue;
    os::FolderId id;
    if (os::GetFolderId(Join(p.documents, kGameFolderName), id)) {
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
    }
    found.push_back(Examine(p));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const GameFolderCandidate& a, const GameFolderCandidate& b) {
                     if ((a.accounts > 0) != (b.accounts > 0)) return a.accounts > 0;
                     if (a.has_tunes != b.has_tunes) return a.has_tunes;
                     return a.last_change > b.last_change;
                   });
  return found;
}

int64_t CountTuneFiles(const std::string& documents) {
  int64_t budget = INT64_MAX;
  return CountTunes(Join(Join(documents, kGameFolderName), kMusicFolderName), 0, 64, INT64_MAX,
                    budget);
}

std::string RememberedChoicePath(const FinderEnvironment& env) {
  if (!env.search_prefixes) return std::string();
  const std::string config =
      env.xdg_config_home.empty() ? Join(env.home, ".config") : env.xdg_config_home;
  if (config.empty() || config[0] != '/') return std::string();
  return Join(Join(config, "tunecairn"), "documents");
}

std::string RememberedDocuments(const FinderEnvironment& env) {
  const std::string path = RememberedChoicePath(env);
  if (path.empty()) return std::string();
  std::string text = ReadHead(path);
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text.empty() || text[0] != '/' ? std::string() : WithDelim(text);
}

void RememberDocuments(const FinderEnvironment& env, const std::string& documents) {
  const std::string path = RememberedChoicePath(env);
  if (path.empty() || RememberedDocuments(env) == WithDelim(documents)) return;
  os::ForceDirectories(Parent(path));
  os::AtomicFile file(path);
  file.Write(WithDelim(documents) + "\n");
  file.Commit();
}

GameFolderChoice FindGameFolder(const FinderEnvironment& env) {
  GameFolderChoice choice;
  choice.searched = SearchPlaces(env);
  choice.candidates = RankCandidates(choice.searched);
  const std::string remembered = RememberedDocuments(env);
  if (HoldsGameFolder(remembered)) {
    choice.documents = remembered;
    choice.remembered = true;
  } else if (!choice.candidates.empty()) {
    choice.documents = choice.candidates.front().place.documents;
  }
  return choice;
}

}  // namespace tunecairn
