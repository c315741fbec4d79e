/*
 * Builds the paths of an account's files below PluginData, lists the account folders there, and
 * finds out whether the band edition is installed. Nothing is cached: each call that needs the
 * disk asks it afresh. The file paths are made in two steps, AccountFolderPath first and then
 * DatabasePath, PluginDataPath or MarkerPath on its result. An empty marker file remembers the
 * chosen account between runs: UpdateMarkers writes it and PreferredAccount looks for it.
 */
#include "run/account_files.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>

#include "catalogue/find_utc.h"
#include "common/errors.h"
#include "platform/os.h"

namespace tunecairn {

namespace {

// The game's own folder of the account, or "" for a name that is no folder
// name (empty, ".", "..", or holding a separator). Looked for character by
// character: in a double-byte code page a name's second byte may be 0x5C.
std::string AccountPath(const GameFolder& folder, const std::string& account) {
  const auto holds = [&account](char c) {
    return os::FindLastChar(account, c) != std::string::npos;
  };
  if (account.empty() || account == "." || account == ".." || holds('/') || holds(os::kPathDelim))
    return std::string();
  return folder.plugin_data + os::kPathDelim + account;
}

// Folds only a to z, whatever the locale: "plugins" equals "Plugins", while bytes from 0x80 up
// must match exactly.
bool SameAsciiNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The path of `folder`'s entry `name` in any letter case, or "".
std::string EntryAnyCase(const std::string& folder, const char* name, bool want_folder) {
  const auto fits = [want_folder](const std::string& path) {
    return want_folder ? os::DirectoryExists(path) : os::FileExists(path);
  };
  const std::string exact = folder + os::kPathDelim + name;
  // The spelling as given is tried first, so the folder is listed only when that fails.
  if (fits(exact)) return exact;
  os::ListingPtr listing;
  os::RawEntry entry;
  for (int rc = os::ListOpen(folder + os::kPathDelim + "*", listing, entry); rc == 0;
       rc = os::ListNext(*listing, entry)) {
    if (!SameAsciiNoCase(entry.name, name)) continue;
    const std::string path = folder + os::kPathDelim + entry.name;
    // A match of the wrong kind, such as a plain file called "plugins", does not end the search:
    // where letter case counts, the folder itself may still follow.
    if (fits(path)) return path;
  }
  return std::string();
}

}  // namespace

bool BandEditionInstalled(const GameFolder& folder) noexcept {
  try {
    if (folder.game.empty()) return false;
    std::string path = folder.game;
    constexpr size_t kParts = std::size(kBandEditionParts);
    // Each pass goes one part deeper, and a part not found leaves `path` empty, which ends the
    // loop. Of the three parts, 0 and 1 must be folders and 2 a file.
    for (size_t i = 0; i < kParts && !path.empty(); ++i)
      path = EntryAnyCase(path, kBandEditionParts[i], i + 1 < kParts);
    return !path.empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool UseBandFields(const GameFolder& folder, BandFieldsChoice choice) noexcept {
  return choice == BandFieldsChoice::kAuto ? BandEditionInstalled(folder)
                                           : choice == BandFieldsChoice::kOn;
}

std::string AccountFolderPath(const GameFolder& folder, const std::string& account) {
  return folder.plugin_data + os::kPathDelim + account + os::kPathDelim + kAllServersFolder;
}

std::string DatabasePath(const std::string& account_dir) {
  return account_dir + os::kPathDelim + kDatabaseFileName;
}

std::string PluginDataPath(const std::string& account_dir) {
  return account_dir + os::kPathDelim + kPluginDataFileName;
}

std::string MarkerPath(const std::string& account_dir) {
  return account_dir + os::kPathDelim + kMarkerFileName;
}

bool AccountExists(const GameFolder& folder, const std::string& account) {
  const std::string path = AccountPath(folder, account);
  // With an empty plugin_data the path would be just the delimiter and the name, a folder at the
  // root that could pass for an account.
  return !path.empty() && !folder.plugin_data.empty() && os::DirectoryExists(path);
}

std::vector<std::string> ListAccounts(const GameFolder& folder) {
  std::vector<std::string> accounts;
  // No "PluginData" yet (the game never started): no account.
  if (folder.plugin_data.empty() || !os::DirectoryExists(folder.plugin_data)) return accounts;
  const std::string pattern = folder.plugin_data + os::kPathDelim + "*";
  {
    // One that is there but cannot be listed is no "no account".
    os::ListingPtr listing;
    os::RawEntry first;
    if (const int rc = os::ListOpen(pattern, listing, first); rc != 0)
      throw EInOutError(folder.plugin_data, rc,
                        os::FileErrorText("Cannot list the accounts in", folder.plugin_data, rc));
  }
  TSearchRec entry;
  // A failure here only gives an empty list, so the listing above has to come first: it has the
  // error code to raise.
  if (FindFirstUtc(pattern, faDirectory, entry) != 0) return accounts;
  do {
    if ((entry.Attributes & faDirectory) && !entry.EntryName.empty() && entry.EntryName[0] != '.') {
      // The list stays sorted as it grows, so the position found is either the place to insert or
      // that of an equal name. With "Anna" listed, "anna" lands on it, compares as 0 and is left
      // out: the spelling met first stays.
      const auto pos = std::lower_bound(accounts.begin(), accounts.end(), entry.EntryName,
                                        [](const std::string& a, const std::string& b) {
                                          return os::CompareTextLocale(a, b) < 0;
                                        });
      if (pos == accounts.end() || os::CompareTextLocale(*pos, entry.EntryName) != 0)
        accounts.insert(pos, entry.EntryName);
    }
  } while (FindNextUtc(entry) == 0);
  FindCloseUtc(entry);
  return accounts;
}

int PreferredAccount(const GameFolder& folder, const std::vector<std::string>& accounts) {
  // An empty list gives 0 too, so a caller must check the list before using the result as an
  // index.
  for (size_t i = 0; i < accounts.size(); ++i)
    if (os::FileExists(MarkerPath(AccountFolderPath(folder, accounts[i]))))
      return static_cast<int>(i);
  return 0;
}

void UpdateMarkers(const GameFolder& folder, const std::vector<std::string>& accounts,
                   const std::string& selected) {
  // When `selected` is not in the list, no marker is written and those of all listed accounts are
  // removed. A throw from the create ends the loop, and accounts later in the list then keep their
  // markers.
  for (const std::string& account : accounts) {
    const std::string dir = AccountFolderPath(folder, account);
    if (account == selected) {
      // An account folder deleted since the list was made is not made again.
      if (!AccountExists(folder, account)) continue;
      os::CreateFolder(dir);  // a failure shows in the create below
      os::CreateEmptyFile(MarkerPath(dir));
    } else {
      os::RemoveFile(MarkerPath(dir));
    }
  }
}

}  // namespace tunecairn
