#include "run/account_files.h"

#include <algorithm>

#include "catalogue/find_utc.h"
#include "platform/os.h"

namespace tunecairn {

std::string AccountFolderPath(const std::string& plugin_data_dir, const std::string& account) {
  return plugin_data_dir + os::kPathDelim + account + os::kPathDelim + kAllServersFolder;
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

std::string AccountNameOf(const std::string& account_dir) {
  const size_t end = os::FindLastChar(account_dir, os::kPathDelim);
  if (end == std::string::npos || end == 0) return std::string();
  const size_t start = os::FindLastChar(account_dir, os::kPathDelim, end);
  return account_dir.substr(start == std::string::npos ? 0 : start + 1,
                            end - (start == std::string::npos ? 0 : start + 1));
}

std::vector<std::string> ListAccounts(const std::string& plugin_data_dir) {
  std::vector<std::string> accounts;
  TSearchRec entry;
  if (FindFirstUtc(plugin_data_dir + os::kPathDelim + "*", faDirectory, entry) != 0)
    return accounts;
  do {
    if ((entry.Attributes & faDirectory) && !entry.EntryName.empty() && entry.EntryName[0] != '.') {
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

int PreferredAccount(const std::string& plugin_data_dir, const std::vector<std::string>& accounts) {
  for (size_t i = 0; i < accounts.size(); ++i)
    if (os::FileExists(MarkerPath(AccountFolderPath(plugin_data_dir, accounts[i]))))
      return static_cast<int>(i);
  return 0;
}

void UpdateMarkers(const std::string& plugin_data_dir, const std::vector<std::string>& accounts,
                   int selected) {
  for (int i = 0; i < static_cast<int>(accounts.size()); ++i) {
    const std::string dir = AccountFolderPath(plugin_data_dir, accounts[static_cast<size_t>(i)]);
    if (i == selected) {
      os::ForceDirectories(dir);  // a failure shows in the create below
      os::CreateEmptyFile(MarkerPath(dir));
    } else {
      os::RemoveFile(MarkerPath(dir));
    }
  }
}

}  // namespace tunecairn
