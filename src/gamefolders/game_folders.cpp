/*
 * Ranks the places that may be the game's documents folder, picks one, and keeps the player's own
 * choice in a small settings file. FindGameFolder drives it: SearchPlaces gives the places,
 * RankCandidates drops those without the game folder and repeats of one real folder, and
 * ExamineGameFolder gathers the accounts, tunes and time stamps it sorts by. A remembered folder
 * that still holds the game goes before that ranking. No state is shared between calls: each works
 * from the FinderEnvironment or path it is given and reads the disk anew. Unreadable folders and
 * settings files count as empty, while writing the choice may throw.
 */
#include "gamefolders/game_folders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "gamefolders/folder_paths.h"
#include "platform/os.h"

namespace tunecairn {

namespace detail {

constexpr size_t kConfigLimit = 64 * 1024;

std::string WithDelim(std::string p) {
  if (!p.empty() && !os::EndsWithChar(p, os::kPathDelim)) p += os::kPathDelim;
  return p;
}

// An empty `a` gives `b` alone, a relative path, and not one at the root. Callers that must not
// end up in the current folder test for that themselves, as HoldsGameFolder does.
std::string Join(const std::string& a, const std::string& b) {
  return a.empty() || os::EndsWithChar(a, os::kPathDelim) ? a + b : a + os::kPathDelim + b;
}

// The first 64 KiB of a settings file; "" when it cannot be read.
std::string ReadHead(const std::string& path) {
  if (!os::FileExists(path)) return std::string();
  try {
    os::InputFile in(path, false);
    std::string text(kConfigLimit, '\0');
    size_t used = 0;
    // A read may bring less than was asked for, so reading goes on until the buffer is full or a
    // read brings nothing.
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

// "/home/anna/" gives "/home"; "/home" has its only separator at 0 and gives "".
std::string Parent(std::string path) {
  path = WithoutTrailingDelims(std::move(path));
  const size_t cut = os::FindLastChar(path, os::kPathDelim);
  return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}

}  // namespace detail

using namespace detail;

namespace {

// Entries listed when counting a candidate's tunes: a large library is
// counted whole, a Music folder that reaches a disk's root through a link
// is not walked to its end. The ranking only asks whether there is a tune,
// so every run pays for a short look only.
constexpr int64_t kTuneCountBudget = 250000;
constexpr int64_t kTuneSearchBudget = 5000;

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
    // The budget is one count for the whole walk, passed by reference through the recursion. It
    // goes below zero only when an entry is met after it is spent, and ExamineGameFolder reads
    // that as a count cut short.
    if (--budget < 0) return n;
    if (e.attributes & os::kAttrDirectory) {
      // Names with a leading dot are passed over: "." and ".." would lead the walk back into
      // itself or upwards.
      if (!e.name.empty() && e.name[0] != '.') subs.push_back(e.name);
    } else if (TSongList::IsTuneFile(e.name) && ++n >= enough) {
      return n;
    }
  } while (os::ListNext(*listing, e) == 0);
  // Closed before going down, so that a deep tree does not hold one open listing per level.
  listing.reset();
  for (const std::string& sub : subs) {
    // `n` is still below `enough` here, so the remainder handed down is at least 1.
    n += CountTunes(Join(folder, sub), depth + 1, max_depth, enough - n, budget);
    if (n >= enough || budget < 0) break;
  }
  return n;
}

}  // namespace

const char* SourceName(GameFolderSource source) {
  switch (source) {
    case GameFolderSource::kDocuments:
      return "Documents";
    case GameFolderSource::kWinePrefixVar:
      return "WINEPREFIX";
    case GameFolderSource::kSteam:
      return "Steam";
    case GameFolderSource::kSteamFlatpak:
      return "Steam Flatpak";
    case GameFolderSource::kOneLauncher:
      return "OneLauncher";
    case GameFolderSource::kLotroLauncher:
      return "lotro-launcher";
    case GameFolderSource::kLutris:
      return "Lutris";
    case GameFolderSource::kHeroic:
      return "Heroic";
    case GameFolderSource::kBottles:
      return "Bottles";
    case GameFolderSource::kPlayOnLinux:
      return "PlayOnLinux";
    case GameFolderSource::kWine:
      return "Wine";
    case GameFolderSource::kChosen:
      return "Chosen";
  }
  return "";
}

std::string SettingsPath(const std::string& value, const std::string& home) {
  std::string path = value;
  // Only the player's own home is expanded: "~/Games" becomes the home plus "/Games", while
  // "~anna/Games" stays as it is and is refused below for not starting with "/".
  if (path == "~" || path.rfind("~/", 0) == 0) {
    if (home.empty() || home[0] != '/') return std::string();
    path = home + path.substr(1);
  }
  if (path.empty() || path[0] != '/') return std::string();
  // A prefix's drive letters lead to the whole disk: nothing is looked for
  // through them.
  size_t at = 0;
  // Only a whole path component counts, 11 characters with its slash. "/a/dosdevices-old/x"
  // passes, but the search goes on behind each near match, so "/a/dosdevices-old/dosdevices/c:" is
  // still refused.
  while ((at = path.find("/dosdevices", at)) != std::string::npos) {
    at += 11;
    if (at == path.size() || path[at] == '/') return std::string();
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string CandidateSummary(const GameFolderCandidate& c) {
  if (c.Unused()) return "no account, no tune files";
  std::string s = c.accounts.empty()       ? std::string("no account")
                  : c.accounts.size() == 1 ? "1 account"
                                           : std::to_string(c.accounts.size()) + " accounts";
  // At most three names are shown: five accounts read "5 accounts (A, B, C, ...)".
  if (!c.accounts.empty()) {
    constexpr size_t kNamed = 3;
    s += " (";
    for (size_t i = 0; i < c.accounts.size() && i < kNamed; ++i)
      s += (i ? ", " : "") + c.accounts[i];
    if (c.accounts.size() > kNamed) s += ", ...";
    s += ")";
  }
  s += ", " + std::string(c.tunes_capped ? "at least " : "") + std::to_string(c.tunes) +
       (c.tunes == 1 ? " tune file" : " tune files");
  return s;
}

bool SameDocuments(const std::string& a, const std::string& b) {
  // An empty path names no folder, so two empty ones are not the same either.
  if (a.empty() || b.empty()) return false;
  if (WithDelim(a) == WithDelim(b)) return true;
  // The game folders are compared, not the documents folders, so two documents folders that link
  // to one game folder are the same. If either game folder cannot be identified, the answer is no.
  os::FolderId ia, ib;
  return os::GetFolderId(Join(a, kGameFolderName), ia) &&
         os::GetFolderId(Join(b, kGameFolderName), ib) && ia == ib;
}

const GameFolderCandidate* FindCandidate(const std::vector<GameFolderCandidate>& candidates,
                                         const std::string& documents) {
  // Equal paths are tried over the whole list first: they need no disk access, and an exact match
  // wins over an earlier entry that only leads to the same folder. The pointer returned points
  // into `candidates` and ends with any change that moves its elements.
  for (const GameFolderCandidate& c : candidates)
    if (WithDelim(c.place.documents) == WithDelim(documents)) return &c;
  for (const GameFolderCandidate& c : candidates)
    if (SameDocuments(c.place.documents, documents)) return &c;
  return nullptr;
}

GameFolderCandidate ExamineGameFolder(const DocumentsPlace& place, bool count_tunes) {
  GameFolderCandidate c;
  c.place = {WithDelim(place.documents), place.source};
  const std::string game = Join(place.documents, kGameFolderName);
  const std::string plugin_data = Join(game, kPluginDataFolderName);
  os::RawEntry e;
  os::ListingPtr listing;
  if (os::ListOpen(Join(plugin_data, "*"), listing, e) == 0) {
    do {
      if ((e.attributes & os::kAttrDirectory) && !e.name.empty() && e.name[0] != '.') {
        c.accounts.push_back(e.name);
        // The account folder's own time stamp counts, and below also those of the entries in its
        // AllServers folder: a file rewritten there does not touch the time of the folders above
        // it.
        c.last_change = std::max(c.last_change, e.mtime_unix);
      }
    } while (os::ListNext(*listing, e) == 0);
    listing.reset();
    std::sort(c.accounts.begin(), c.accounts.end(), [](const std::string& a, const std::string& b) {
      return os::CompareTextLocale(a, b) < 0;
    });
    for (const std::string& a : c.accounts) {
      if (os::ListOpen(Join(Join(Join(plugin_data, a), kAllServersFolder), "*"), listing, e) != 0)
        continue;
      do c.last_change = std::max(c.last_change, e.mtime_unix);
      while (os::ListNext(*listing, e) == 0);
      listing.reset();
    }
  }
  int64_t budget = count_tunes ? kTuneCountBudget : kTuneSearchBudget;
  c.tunes = count_tunes ? CountTunes(Join(game, kMusicFolderName), 0, 64, INT64_MAX, budget)
                        : CountTunes(Join(game, kMusicFolderName), 0, 16, 1, budget);
  // A look stops at the first tune and gives 1, capped, as more may follow. A full count is capped
  // only when its budget ran out.
  c.tunes_capped = budget < 0 || (!count_tunes && c.tunes > 0);
  return c;
}

// Everything is read again, accounts and time stamps included; only the place is carried over. A
// folder gone since then stays in the list with nothing in it.
void CountCandidateTunes(std::vector<GameFolderCandidate>& candidates) {
  for (GameFolderCandidate& c : candidates) c = ExamineGameFolder(c.place, true);
}

std::string WithoutTrailingDelims(std::string path) {
  while (path.size() > 1 && (os::EndsWithChar(path, '/') || os::EndsWithChar(path, os::kPathDelim)))
    path.pop_back();
  return path;
}

GameFolder GameFolderAt(const std::string& documents) {
  // The system's separator throughout, so that paths print alike, and one at
  // the end, found by characters: a double-byte name may end in byte 0x5C.
  std::string d = documents;
  if (os::kPathDelim != '/') os::ReplaceChar(d, '/', os::kPathDelim);
  if (!d.empty() && !os::EndsWithChar(d, os::kPathDelim)) d += os::kPathDelim;
  return GameFolder::In(d, os::kPathDelim);
}

NamedDocuments DocumentsNamedBy(const std::string& folder) {
  NamedDocuments named;
  std::string docs = WithoutTrailingDelims(folder);
  // Character by character: a double-byte name may end in byte 0x5C.
  const size_t slash = os::FindLastChar(docs, '/'), delim = os::FindLastChar(docs, os::kPathDelim);
  // npos is the largest size_t, so std::max alone would prefer a separator that was not found to
  // one that was.
  const size_t cut = slash == std::string::npos   ? delim
                     : delim == std::string::npos ? slash
                                                  : std::max(slash, delim);
  const std::string base = cut == std::string::npos ? docs : docs.substr(cut + 1);
  // A documents folder that itself bears the game's name, with a game folder inside, is taken as
  // named.
  if (base == kGameFolderName && !HoldsGameFolder(docs)) {
    named.was_game_folder = true;
    if (cut == std::string::npos)
      docs = ".";
    else
      docs.resize(cut == 0 ? 1 : cut);  // a game folder at the root stands for the root
    // "C:\The Lord of the Rings Online" is cut at 2 to "C:" and becomes "C:\" here.
    if (docs.size() == 2 && docs[1] == ':')
      docs += os::kPathDelim;  // "C:" alone is a drive's current folder
  }
  named.documents = docs;
  return named;
}

FinderEnvironment FinderEnvironment::Current() {
  FinderEnvironment env;
  env.home = os::HomeFolder();
  env.user = os::UserName();
  env.documents_of_system = true;
  env.xdg_config_home = os::EnvironmentVariable("XDG_CONFIG_HOME");
  env.xdg_data_home = os::EnvironmentVariable("XDG_DATA_HOME");
  env.xdg_cache_home = os::EnvironmentVariable("XDG_CACHE_HOME");
  env.wine_prefix = os::EnvironmentVariable("WINEPREFIX");
  // Also decides where the choice is remembered: RememberedChoicePath uses the XDG folder when
  // this is set, else `app_data`.
  env.search_prefixes = os::kGameRunsInPrefixes;
  env.app_data = os::AppDataFolderPath();
  return env;
}

std::string FinderEnvironment::SystemDocuments() const {
  return documents_of_system ? os::PersonalFolderPath() : system_documents;
}

bool HoldsGameFolder(const std::string& documents) {
  // Without the test for empty, Join would give a bare name and the current folder would be
  // searched.
  return !documents.empty() && os::DirectoryExists(Join(documents, kGameFolderName));
}

std::vector<GameFolderCandidate> RankCandidates(const std::vector<DocumentsPlace>& places) {
  std::vector<GameFolderCandidate> found;
  std::vector<os::FolderId> seen;  // one entry per real folder, however it was reached
  for (const DocumentsPlace& p : places) {
    if (!HoldsGameFolder(p.documents)) continue;
    os::FolderId id;
    // The first place to reach a real folder keeps it, so the search order decides which source is
    // named. A folder whose identity cannot be read is kept, even if it may be a repeat.
    if (os::GetFolderId(Join(p.documents, kGameFolderName), id)) {
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
    }
    found.push_back(ExamineGameFolder(p, false));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const GameFolderCandidate& a, const GameFolderCandidate& b) {
                     if (a.accounts.empty() != b.accounts.empty()) return !a.accounts.empty();
                     // Only whether there are tunes is compared, since the look made above gives
                     // no true count.
                     if ((a.tunes > 0) != (b.tunes > 0)) return a.tunes > 0;
                     return a.last_change > b.last_change;
                   });
  return found;
}

int64_t CountTuneFiles(const std::string& documents) {
  // No entry budget here, so the number is not cut short by a large library; the depth limit still
  // ends a walk through links that loop.
  int64_t budget = INT64_MAX;
  return CountTunes(Join(Join(documents, kGameFolderName), kMusicFolderName), 0, 64, INT64_MAX,
                    budget);
}

namespace {

// A path that does not depend on the current folder: "/..." on POSIX
// systems, "X:\..." or "\\server\..." on Windows.
bool IsAbsolute(const std::string& path) {
  if (os::kPathDelim == '/') return !path.empty() && path[0] == '/';
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  // "C:name" and "\name" are refused, as they depend on the current folder or drive. The cast is
  // needed because isalpha is undefined for negative char values, which bytes of non-ASCII names
  // may be.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

}  // namespace

std::string RememberedChoicePath(const FinderEnvironment& env) {
  if (!env.search_prefixes) {
    if (!IsAbsolute(env.app_data)) return std::string();
    return Join(Join(env.app_data, "Tunecairn"), "documents");
  }
  const std::string config =
      env.xdg_config_home.empty() ? Join(env.home, ".config") : env.xdg_config_home;
  // With no home known the path above is just ".config", and this test turns it down, as it does a
  // relative XDG_CONFIG_HOME.
  if (config.empty() || config[0] != '/') return std::string();
  return Join(Join(config, "tunecairn"), "documents");
}

std::string RememberedDocuments(const FinderEnvironment& env) {
  const std::string path = RememberedChoicePath(env);
  if (path.empty()) return std::string();
  std::string text = ReadHead(path);
  // Only the first line counts; stopping at a carriage return too lets a file with Windows line
  // ends read the same.
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return IsAbsolute(text) ? WithDelim(text) : std::string();
}

void RememberDocuments(const FinderEnvironment& env, const std::string& given) {
  const std::string path = RememberedChoicePath(env);
  // Read later from another folder (the watch service's is the home).
  const std::string documents = WithDelim(os::AbsolutePath(given));
  // Both sides end in the separator, so an unchanged choice is recognised and the file is not
  // written again.
  if (path.empty() || RememberedDocuments(env) == documents) return;
  os::ForceDirectories(Parent(path));
  os::AtomicFile file(path);
  // Windows' Notepad shows a bare line feed as no line break.
  file.Write(documents + (os::kPathDelim == '\\' ? "\r\n" : "\n"));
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
    // The remembered folder may be listed under another path to the same game folder, and is then
    // not added twice. If added, it goes at the end, outside the ranking.
    if (!FindCandidate(choice.candidates, remembered))
      choice.candidates.push_back(
          ExamineGameFolder({remembered, GameFolderSource::kChosen}, false));
  } else {
    // Looked at too, though it no longer holds the game.
    if (!remembered.empty() &&
        std::none_of(choice.searched.begin(), choice.searched.end(),
                     [&](const DocumentsPlace& p) { return WithDelim(p.documents) == remembered; }))
      choice.searched.push_back({remembered, GameFolderSource::kChosen});
    // Looking at the first is enough: the ranking puts candidates without account and tune last,
    // so if the first is unused, all are, and `documents` stays empty.
    if (!choice.candidates.empty() && !choice.candidates.front().Unused())
      choice.documents = choice.candidates.front().place.documents;
  }
  return choice;
}

}  // namespace tunecairn
